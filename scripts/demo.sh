#!/usr/bin/env bash
# Sets up what is missing, builds, and shows the suite under Wine with a simulated drive.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" x64

source "$root/scripts/wine-env.sh"
export LANG=${LANG:-en_US.UTF-8}
velquora_start_display
trap 'velquora_stop_prefix; velquora_stop_display' EXIT
velquora_boot_prefix "$root/build/x64/demo-prefix"
echo "Wine prefix ready: $WINEPREFIX"

# A simulated locked drive of the brand, its letters mapped into the prefix, then plugged in.
# Re-running starts from a fresh drive: the previous one is removed first.
bridgesim() { "$WINE64" "$root/build/x64/bin/bridgesim.exe" "$@"; }
unset JMBRIDGE_STATE_DIR
demo_serial=VQ0000000001
demo_password=demo1234
bridgesim remove "$demo_serial" >/dev/null 2>&1 || true
bridgesim add "$demo_serial" --password "$demo_password" --locked --disk-letter E --cd-letter F
# The restart makes Wine read the CD-ROM mark and the volume label of the new letters.
bash "$root/scripts/map-drive-letters.sh" --restart "$WINEPREFIX"
bridgesim plug "$demo_serial"
echo "State folder: $(bridgesim state-dir | tr -d '\r')"
echo "Drives (serial, attached, state, disk letter, CD-ROM letter):"
bridgesim list
echo "$demo_serial is locked: its disk volume E: stays unreadable until it is unlocked with the" \
     "password \"$demo_password\"; its CD-ROM F: carries the program files in F:\\windows."

# The client on the locked drive. Without a display of the user's own, a screenshot is taken
# and the client is closed again; with one, the demo ends when the client's window is closed.
echo "Starting VelquoraSSD.exe"
(cd "$root/build/x64/bin" && "$WINE64" VelquoraSSD.exe) &
client_pid=$!
for _ in $(seq 1 150); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"VELQUORA SSD"'; then break; fi
  sleep 0.2
done
if [[ -n "$velquora_display_pid" ]]; then
  sleep 2
  shot_dir="$root/build/x64/screenshots"
  mkdir -p "$shot_dir"
  import -window root -crop 900x600+190+212 +repage "$shot_dir/demo-client.png" 2>/dev/null ||
    import -window root "$shot_dir/demo-client.png"
  echo "Screenshot of the client: $shot_dir/demo-client.png"
  kill "$client_pid" 2>/dev/null || true
else
  echo "The client runs on $DISPLAY; close its window to end the demo."
  wait "$client_pid" || true
fi
