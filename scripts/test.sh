#!/usr/bin/env bash
# Sets up what is missing, builds both forms and runs every test under Wine with a virtual display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" all

source "$root/scripts/wine-env.sh"
export LANG=en_US.UTF-8
velquora_start_display
trap 'velquora_stop_prefix; velquora_stop_display' EXIT
velquora_boot_prefix "$root/build/x64/wineprefix"

ctest --test-dir "$root/build/x64" --output-on-failure --no-tests=error "$@"
