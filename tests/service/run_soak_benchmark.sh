#!/usr/bin/env bash
# Soak benchmark of the drive watcher: plugs emulated drives (two locked, one unlocked, one
# without password) and runs many watcher ticks against them, printing CPU time per tick and
# memory at start and end. Figures only, no verdict.
# Usage: run_soak_benchmark.sh [BUILD_FOLDER] [TICKS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/x64}
ticks=${2:-5000}
bin=$build/bin
if [[ $build == "$root/build/x64" ]]; then
  bash "$root/scripts/build.sh" x64 service_soak_benchmark bridgesim JMUsbDll  # not built with the tests
fi
source "$root/scripts/wine-env.sh"
export LANG=en_US.UTF-8
velquora_start_display
trap 'velquora_stop_prefix; velquora_stop_display' EXIT
velquora_boot_prefix "$build/prefix-soak"
state=$(mktemp -d)
export JMBRIDGE_STATE_DIR
JMBRIDGE_STATE_DIR=$("$WINE64" winepath -w "$state" 2>/dev/null | tr -d '\r')
sim() { "$WINE64" "$bin/bridgesim.exe" "$@" >/dev/null; }
sim add SOAKLOCKED01 --password soak1 --locked
sim add SOAKOPEN0001
sim add SOAKUNLOCK01 --password soak2
sim add SOAKLOCKED02 --password soak3 --locked
for serial in SOAKOPEN0001 SOAKUNLOCK01 SOAKLOCKED01 SOAKLOCKED02; do sim plug "$serial"; done
"$WINE64" "$bin/service_soak_benchmark.exe" "$ticks"
rm -rf "$state"
