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
