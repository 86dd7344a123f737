#!/usr/bin/env bash
# Builds the shipped 32-bit form and lays out the release in build/release:
#   VelquoraSSD-<version>/windows/   what goes on the drive's CD unit: the programs (with the
#                                    command-line tool vqssd.exe), skin and
#                                    languages, with SHA256SUMS beside it, and a zip of both;
#   VelquoraSSD-<version>/policies/  the administrative templates for an organisation's
#                                    PolicyDefinitions folder (never on the CD unit);
#   VelquoraSSD-<version>-trial/     the drive emulator (JMUsbDll.dll, bridgesim.exe) for trying
#                                    the suite without a drive, never part of the product.
# Each zip has its .sha256 beside it. The layout is then read by scripts/release/check-release.py.
# Usage: scripts/package.sh [--no-build] [OUTPUT_FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=1
if [[ ${1:-} == --no-build ]]; then build=0; shift; fi
out=${1:-$root/build/release}

if ((build)); then
  bash "$root/scripts/setup.sh"
  bash "$root/scripts/build.sh" x86
fi
bin="$root/build/x86/bin"
python=/usr/bin/python3

version=$("$python" - "$bin/VelquoraSSD.exe" <<'PY'
import sys, pefile
image = pefile.PE(sys.argv[1])
for info in image.FileInfo:
    for entry in info:
        for table in getattr(entry, "StringTable", []):
            print(table.entries[b"ProductVersion"].decode())
            raise SystemExit
PY
)
product="$out/VelquoraSSD-$version"
trial="$out/VelquoraSSD-$version-trial"
rm -rf "$product" "$trial" "$product.zip" "$trial.zip" "$product.zip.sha256" "$trial.zip.sha256"
mkdir -p "$product/windows/skin/language" "$product/windows/skin/images" "$trial"

cp "$bin/VelquoraSSD.exe" "$bin/VelquoraSSDServer.exe" "$bin/VelquoraSSD_Clear.exe" \
   "$bin/VelquoraSSDLauncher.exe" "$bin/vqssd.exe" "$product/windows/"
cp "$bin/skin/res.xml" "$bin/skin/main_device.xml" "$bin/skin/DeviceItem.xml" "$product/windows/skin/"
cp "$bin/skin/language/"*.ini "$product/windows/skin/language/"
cp "$bin/skin/images/"*.png "$product/windows/skin/images/"
cp -r "$bin/policies" "$product/policies"

cp "$bin/JMUsbDll.dll" "$bin/bridgesim.exe" "$trial/"
cat > "$trial/README.txt" <<'TXT'
VELQUORA SSD suite: drive emulator for trying the suite without a drive

JMUsbDll.dll  stands in for the drive-bridge library: once the suite is set up, copy it into
              its program folder (C:\ProgramData\Halvenmoor\VelquoraSSD) as an administrator.
              The suite's own set-up never copies it from a drive: it takes only the bridge
              vendor's library.
bridgesim.exe defines, plugs and pulls simulated drives ("bridgesim help" lists its commands).

Never install these files on a PC that works with real drives.
TXT
sed -i 's/$/\r/' "$trial/README.txt"

# Fixed times and order, so that the same build gives the same zip.
epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)
for folder in "$product" "$trial"; do
  (cd "$folder" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum > SHA256SUMS)
  find "$folder" -exec touch -h -d "@$epoch" {} +
  (cd "$folder" && find . -type f -printf '%P\n' | LC_ALL=C sort | zip -X -q "$folder.zip" -@)
  (cd "$out" && sha256sum "$(basename "$folder").zip" > "$(basename "$folder").zip.sha256")
done

"$python" "$root/scripts/release/check-release.py" "$product" "$trial"
echo "release: $product.zip"
echo "trial:   $trial.zip"
