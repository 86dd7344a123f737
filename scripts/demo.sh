#!/usr/bin/env bash
# The suite's main job under Wine, with a simulated drive:
#   the suite is installed into its ProgramData folder, the service is started by hand (it
#   installs and starts itself), a simulated locked VELQUORA drive is plugged in, and the
#   service opens the client on it.
# With a display of the user's own, the demo ends when the client's window is closed; without
# one, it runs on a virtual display, saves a screenshot and closes the client.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/setup.sh"
# Only what the demo runs: the suite's programs, the drive emulator and the skin.
bash "$root/scripts/build.sh" x64 VelquoraSSD VelquoraSSDServer VelquoraSSD_Clear VelquoraSSDLauncher \
  vqssd JMUsbDll bridgesim client_skin

source "$root/scripts/wine-env.sh"
export LANG=${LANG:-en_US.UTF-8}
own_display=0
velquora_start_display
if [[ -n "$velquora_display_pid" ]]; then own_display=1; fi
trap 'velquora_stop_prefix; velquora_stop_display' EXIT

bin="$root/build/x64/bin"
prefix="$root/build/x64/demo-prefix"
# A fresh prefix each run: the service installed by the previous run would start by itself.
"$WINESERVER" -k >/dev/null 2>&1 || true
WINEPREFIX="$prefix" "$WINESERVER" -k >/dev/null 2>&1 || true
rm -rf "$prefix"
echo "Preparing the Wine prefix $prefix"
velquora_boot_prefix "$prefix"
unset JMBRIDGE_STATE_DIR

echo "Installing the suite into C:\\ProgramData\\Halvenmoor\\VelquoraSSD"
install_dir="$WINEPREFIX/drive_c/ProgramData/Halvenmoor/VelquoraSSD"
mkdir -p "$install_dir"
cp "$bin/VelquoraSSD.exe" "$bin/VelquoraSSDServer.exe" "$bin/VelquoraSSD_Clear.exe" "$bin/VelquoraSSDLauncher.exe" \
   "$bin/vqssd.exe" "$bin/JMUsbDll.dll" "$install_dir/"
cp -r "$bin/skin" "$install_dir/"

bridgesim() { "$WINE64" "$bin/bridgesim.exe" "$@"; }
demo_serial=VQ0000000001
demo_password=demo1234
bridgesim add "$demo_serial" --password "$demo_password" --locked --disk-letter E --cd-letter F
# Wine reads CD-ROM marks and volume labels when its server starts: map, then restart it.
bash "$root/scripts/map-drive-letters.sh" --restart --quiet "$WINEPREFIX"

echo "Starting VelquoraSSDServer.exe by hand: it installs and starts the service VelquoraSSDServer"
"$WINE64" 'C:\ProgramData\Halvenmoor\VelquoraSSD\VelquoraSSDServer.exe'
for _ in $(seq 1 100); do
  if "$WINE64" sc query VelquoraSSDServer 2>/dev/null | grep -q RUNNING; then break; fi
  sleep 0.2
done
"$WINE64" sc query VelquoraSSDServer | tr -d '\r' | grep -E 'SERVICE_NAME|STATE' || true

echo "Plugging in the locked drive $demo_serial (password \"$demo_password\")"
bridgesim plug "$demo_serial"
echo "Drives (serial, attached, state, disk letter, CD-ROM letter):"
bridgesim list
echo "The command-line tool sees the same drive: vqssd status"
"$WINE64" "$install_dir/vqssd.exe" status

client_window_open() { xwininfo -root -tree 2>/dev/null | grep -q '"VELQUORA SSD"'; }
for _ in $(seq 1 150); do
  if client_window_open; then break; fi
  sleep 0.2
done
if ! client_window_open; then
  echo "The service did not open the client." >&2
  exit 1
fi
echo "The service opened the client on the locked drive."

if ((own_display)); then
  sleep 2
  shot_dir="$root/build/x64/screenshots"
  mkdir -p "$shot_dir"
  import -window root -crop 900x600+190+212 +repage "$shot_dir/demo-client.png"
  echo "Screenshot of the client: $shot_dir/demo-client.png"

  # The owner types the password into the focused field and presses Enter.
  echo "Typing the password \"$demo_password\" and pressing Enter"
  client=$(xdotool search --name '^VELQUORA SSD$' | head -n 1)
  xdotool windowfocus --sync "$client" 2>/dev/null || xdotool windowfocus "$client"
  xdotool type --delay 60 "$demo_password"
  xdotool key Return
  unlocked=0
  for _ in $(seq 1 100); do
    if bridgesim list 2>/dev/null | grep -q "^$demo_serial attached unlocked"; then unlocked=1; break; fi
    sleep 0.2
  done
  if ((!unlocked)); then
    echo "The drive did not unlock." >&2
    exit 1
  fi
  sleep 3  # the window shows the open drive's capacity
  import -window root -crop 900x600+190+212 +repage "$shot_dir/demo-unlocked.png"
  echo "The drive is unlocked. Screenshot of the client: $shot_dir/demo-unlocked.png"
else
  echo
  echo "  The client's window is open on $DISPLAY, asking for the drive's password."
  echo "  Type   $demo_password   into it and press Enter: the drive unlocks and its capacity shows."
  echo "  Close the window to end the demo."
  echo
  while client_window_open; do sleep 1; done
fi
