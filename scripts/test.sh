#!/usr/bin/env bash
# Sets up what is missing, builds both forms and runs every test under Wine on virtual displays.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" all

source "$root/scripts/wine-env.sh"
export LANG=en_US.UTF-8
# The booted prefix every test program runs a copy of; at rest while it is copied.
velquora_boot_prefix "$root/build/x64/wineprefix"
velquora_stop_prefix

# Test programs run side by side, each in a prefix and on a display of its own.
jobs=${VELQUORA_TEST_JOBS:-3}
ctest --test-dir "$root/build/x64" --output-on-failure --no-tests=error -j "$jobs" "$@"
