#!/usr/bin/env bash
# Sets up what is missing, builds both forms and runs every test under Wine on virtual displays.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" x64

source "$root/scripts/wine-env.sh"
export LANG=en_US.UTF-8
# The booted prefix every test program runs a copy of; at rest while it is copied.
velquora_boot_prefix "$root/build/x64/wineprefix"
velquora_stop_prefix
# The prefixes booted per language for the programs that need one of their own are booted anew.
rm -rf "$root/build/x64/prefix-templates"

# The shipped 32-bit form builds while the tests wait on windows and drives; the tests that read
# it (label x86) run once it is built. It runs at the tests' own priority: lowered, it got next to
# nothing beside other busy work and the tests then waited for it at the end.
x86_log="$root/build/x86-build.log"
mkdir -p "$root/build"
bash "$root/scripts/build.sh" x86 >"$x86_log" 2>&1 &
x86_build=$!

# VELQUORA_TEST_LOAD=N keeps N processes spinning on the processors while the tests run, as on
# a machine busy with other work: no test may depend on a quiet machine.
source "$root/scripts/busy-load.sh"
velquora_start_busy_load "${VELQUORA_TEST_LOAD:-0}"
trap velquora_stop_busy_load EXIT

# Test programs run side by side, each in a prefix and on a display of its own.
jobs=${VELQUORA_TEST_JOBS:-6}
status=0
ctest --test-dir "$root/build/x64" --output-on-failure --no-tests=error -j "$jobs" -LE x86 "$@" || status=1
# The second run below writes LastTest.log again: this run's whole output is kept beside it.
cp "$root/build/x64/Testing/Temporary/LastTest.log" "$root/build/x64/Testing/Temporary/LastTest-main.log" 2>/dev/null || true
if ! wait "$x86_build"; then
  cat "$x86_log"
  echo "the 32-bit build failed" >&2
  exit 1
fi
ctest --test-dir "$root/build/x64" --output-on-failure --no-tests=ignore -L x86 "$@" || status=1
exit $status
