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
