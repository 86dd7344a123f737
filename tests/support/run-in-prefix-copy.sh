#!/usr/bin/env bash
# Runs a test program in a copy of the booted Wine prefix named by WINEPREFIX and on a display of
# its own, so that test programs can run side by side: each has its own wineserver, services,
# windows and drive letters. The copy is removed when the program passes and kept for a look when
# it fails. Without a booted prefix to copy, the copy boots as a new prefix.
# Usage: run-in-prefix-copy.sh NAME COMMAND [ARGUMENTS...]   (VELQUORA_BUILD_DIR set)
set -uo pipefail
name=$1
shift
source "${VELQUORA_SOURCE_DIR:?}/scripts/wine-env.sh"
template=${WINEPREFIX:?}
copy="${VELQUORA_BUILD_DIR:?}/prefixes/$name"

rm -rf "$copy"
mkdir -p "$(dirname "$copy")"
# Client programs put volumes behind the emulator's letters: in a folder of this run's own.
export VELQUORA_VOLUMES_DIR="$VELQUORA_BUILD_DIR/client-volumes/$name"

velquora_start_private_display || exit 1
trap 'velquora_stop_prefix; velquora_stop_display' EXIT
if [[ -f $template/system.reg ]]; then
  # A booted prefix needs no boot: the copy's wineserver and services start with the program,
  # in this environment (display, language).
  cp -a "$template" "$copy"
  export WINEPREFIX=$copy
else
  velquora_boot_prefix "$copy"
fi

"$@"
status=$?
velquora_stop_prefix
if (( status == 0 )); then
  rm -rf "$copy"
fi
exit $status
