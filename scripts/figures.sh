#!/usr/bin/env bash
# Prints the suite's figures, each against a floor measured in the same run, in a Wine prefix of
# its own (build/x64/prefix-figures) on a display of its own. Figures only: nothing passes or fails.
#   P1  client start to a painted, input-ready window, over a plain window of the same size
#   P2  CPU of a watcher tick in the steady state, over the library calls the tick makes
#   P3  watcher memory and handles over many ticks
#   P4  the longest stall of the client's UI thread per story (from the story runner's files)
#   P5  the client's working set with one drive attached, over the plain window's
# Usage: scripts/figures.sh [RUNS]   (RUNS: counted start-up runs of each program, default 7)
# Environment: FIGURES_SOAK_TICKS (default 100000), FIGURES_DRIVE_SOAK_TICKS (default 10000), FIGURES_BLOCKS (default 4), FIGURES_BLOCK_MS
# (default 250).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-7}
soak_ticks=${FIGURES_SOAK_TICKS:-100000}
drive_soak_ticks=${FIGURES_DRIVE_SOAK_TICKS:-10000}
blocks=${FIGURES_BLOCKS:-4}
block_ms=${FIGURES_BLOCK_MS:-250}
build=$root/build/x64
bin=$build/bin
figures=$build/figures

# The measuring programs are not built with the tests.
bash "$root/scripts/build.sh" x64 figure_programs VelquoraSSD bridgesim standin

for program in VelquoraSSD.exe plain_window.exe startup_figures.exe startup_costs.exe watcher_figures.exe bridgesim.exe \
               standin.exe; do
  if [[ ! -f $bin/$program ]]; then
    echo "figures: $bin/$program is missing; build first: bash scripts/build.sh x64" >&2
    exit 1
  fi
done

source "$root/scripts/wine-env.sh"
export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8
velquora_start_display
standin_pid=""
cleanup() {
  if [[ -n $standin_pid ]]; then kill "$standin_pid" 2>/dev/null || true; fi
  velquora_stop_prefix
  velquora_stop_display
}
trap cleanup EXIT
# A fresh prefix each run: drive letters mapped by the previous run would lead into its drives.
WINEPREFIX="$build/prefix-figures" "$WINESERVER" -k >/dev/null 2>&1 || true
rm -rf "$build/prefix-figures"
velquora_boot_prefix "$build/prefix-figures"
mkdir -p "$figures"
winepath_of() { "$WINE64" winepath -w "$1" 2>/dev/null | tr -d '\r'; }

# One locked drive, its letters mapped, and a stand-in run as the program folder's server (only
# that file counts as the service) so that the client asks nothing at start.
state=$figures/state
rm -rf "$state" "$figures/watcher-state" "$figures/service"
mkdir -p "$state" "$figures/watcher-state"
export JMBRIDGE_STATE_DIR
JMBRIDGE_STATE_DIR=$(winepath_of "$state")
"$WINE64" "$bin/bridgesim.exe" add FIGURESLOCK1 --password figures --locked >/dev/null
"$WINE64" "$bin/bridgesim.exe" plug FIGURESLOCK1 >/dev/null
bash "$root/scripts/map-drive-letters.sh" --quiet --no-cdrom "$WINEPREFIX"
program_folder="$WINEPREFIX/drive_c/ProgramData/Halvenmoor/VelquoraSSD"
mkdir -p "$program_folder"
cp "$bin/standin.exe" "$program_folder/VelquoraSSDServer.exe"
"$WINE64" 'C:\ProgramData\Halvenmoor\VelquoraSSD\VelquoraSSDServer.exe' >/dev/null 2>&1 &
standin_pid=$!
sleep 1

echo "== P1 start to a painted, input-ready window, P5 working set (one locked drive attached)"
echo "   program: VelquoraSSD.exe; floor: plain_window.exe (plain Win32 window, 900 x 600)"
"$WINE64" "$bin/startup_figures.exe" "$runs" 1500 "$(winepath_of "$bin/plain_window.exe")" \
  "$(winepath_of "$bin/VelquoraSSD.exe")" | tr -d '\r'
echo "-- where the client's start-up goes: its steps in a fresh process (time since the process"
echo "   was created, working set), two runs"
for run in 1 2; do
  "$WINE64" "$bin/startup_costs.exe" | tr -d '\r'
done

# The watcher's figures use drives of their own, in a state folder of their own.
JMBRIDGE_STATE_DIR=$(winepath_of "$figures/watcher-state")
echo
echo "== P2 watcher tick CPU, steady state (drives attached, the client started and running),"
echo "   over the library calls the tick makes (blocks of ${block_ms} ms alternating, ${blocks} of each)"
"$WINE64" "$bin/watcher_figures.exe" cpu 0 "$blocks" "$block_ms" | tr -d '\r'
"$WINE64" "$bin/watcher_figures.exe" cpu 2 "$blocks" "$block_ms" | tr -d '\r'
# A tick over 256 units takes about half a second: longer blocks.
"$WINE64" "$bin/watcher_figures.exe" cpu 256 3 $((block_ms * 8)) | tr -d '\r'
# The client started by hand rather than by the watcher: the watcher holds its process once found.
"$WINE64" "$bin/watcher_figures.exe" cpu 2 "$blocks" "$block_ms" by-hand | tr -d '\r'

echo
echo "== P3 watcher memory and handles (the service's own tick, steady state): $soak_ticks ticks"
echo "   with no drive attached (the listing alone), then $drive_soak_ticks ticks with 2 units"
"$WINE64" "$bin/watcher_figures.exe" soak 0 "$soak_ticks" 1000 | tr -d '\r'
"$WINE64" "$bin/watcher_figures.exe" soak 2 "$drive_soak_ticks" 1000 | tr -d '\r'

echo
echo "== P4 longest stall of the client's UI thread per story"
found=0
for file in "$figures"/stalls-*.txt; do
  [[ -f $file ]] || continue
  found=1
  age=$(( $(date +%s) - $(stat -c %Y "$file") ))
  echo "-- $(basename "$file") (written $((age / 60)) min $((age % 60)) s ago)"
  cat "$file"
done
if [[ $found == 0 ]]; then
  echo "   no stalls-<lang>.txt in $figures: the end-to-end story runner writes them there"
  echo "   (one line per story); run it, then this script again."
fi
