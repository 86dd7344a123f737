#!/usr/bin/env bash
# Lays out the release from the built 32-bit form, then checks that the release check finds each
# kind of fault put into a copy of it.
# Usage: release-layout-tests.sh SOURCE_DIR X64_BIN_FOLDER
set -uo pipefail
source_dir=$1
x64_bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check="$source_dir/scripts/release/check-release.py"

if ! bash "$source_dir/scripts/package.sh" --no-build "$work/release"; then
  echo "FAIL: the release could not be laid out, or its check failed"
  exit 1
fi
product=$(find "$work/release" -maxdepth 1 -type d -name 'VelquoraSSD-*' ! -name '*-trial')
trial="$product-trial"

# Each case: a name, a change made to a copy of the layout, and what the check must say.
resum() { (cd "$1" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum > SHA256SUMS); }
cases=(
  "64-bit program|cp '$x64_bin/VelquoraSSDServer.exe' \"\$copy/windows/\"; resum \"\$copy\"|VelquoraSSDServer.exe: not built for x86"
  "emulator in the product|cp \"\$trialcopy/JMUsbDll.dll\" \"\$copy/windows/\"; resum \"\$copy\"|windows: JMUsbDll.dll is not named in accepted-bridge-libraries.txt"
  "emulator in a subfolder|cp \"\$trialcopy/JMUsbDll.dll\" \"\$copy/windows/skin/\"; resum \"\$copy\"|windows: skin/JMUsbDll.dll belongs to the trial package"
  "client changed after the build|printf x >> \"\$copy/windows/VelquoraSSD.exe\"; resum \"\$copy\"|VelquoraSSD.exe: does not carry its own digest"
  "tool replaced by a window program that asks for administrator rights|cp \"\$copy/windows/VelquoraSSDServer.exe\" \"\$copy/windows/vqssd.exe\"; resum \"\$copy\"|vqssd.exe: not a console program"
  "tool missing|rm \"\$copy/windows/vqssd.exe\"; resum \"\$copy\"|windows: vqssd.exe is missing"
  "language missing|rm \"\$copy/windows/skin/language/Japan.ini\"; resum \"\$copy\"|windows: skin/language/Japan.ini is missing"
  "template missing|rm \"\$copy/policies/ja-JP/VelquoraSSD.adml\"; resum \"\$copy\"|policies: ja-JP/VelquoraSSD.adml is missing"
  "policy definitions missing|rm \"\$copy/policies/VelquoraSSD.admx\"; resum \"\$copy\"|policies: VelquoraSSD.admx is missing"
  "template without a text|sed -i 's/string id=\"AllowReset\"/string id=\"AllowResetX\"/' \"\$copy/policies/de-DE/VelquoraSSD.adml\"; resum \"\$copy\"|policies: de-DE/VelquoraSSD.adml has no text for AllowReset"
  "file changed after summing|printf x >> \"\$copy/windows/skin/res.xml\"|skin/res.xml does not match SHA256SUMS"
  "file not summed|printf x > \"\$copy/windows/notes.txt\"|windows/notes.txt is not in SHA256SUMS"
  "program in the trial|cp \"\$copy/windows/VelquoraSSD.exe\" \"\$trialcopy/\"; resum \"\$trialcopy\"|trial: VelquoraSSD.exe belongs to the product package"
)
failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name change expected <<<"$entry"
  copy="$work/case/product"
  trialcopy="$work/case/trial"
  rm -rf "$work/case"
  mkdir -p "$work/case"
  cp -r "$product" "$copy"
  cp -r "$trial" "$trialcopy"
  eval "$change"
  output=$(/usr/bin/python3 "$check" "$copy" "$trialcopy")
  status=$?
  if (( status != 1 )) || ! grep -qF "$expected" <<<"$output"; then
    echo "FAIL: $name: the check ended with $status and did not say \"$expected\":"
    echo "$output"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
done
exit $(( failures > 0 ))
