#!/usr/bin/env bash
# Runs a client test program under Wine with volumes behind the emulator's drive letters:
# D: to X: lead to folders of the build (VELQUORA_VOLUMES_DIR, else <build>/client-volumes; the
# size of the build's file system), and Y: to a
# 40 MiB tmpfs when one can be mounted (as root), a volume below the client's 50 MiB limit; the
# tests that need it are skipped otherwise. Afterwards the prefix's links are as they were.
# Usage: run-with-volumes.sh PROGRAM [ARGUMENTS...]   (WINEPREFIX and VELQUORA_BUILD_DIR set)
set -uo pipefail
program=$1; shift
wine64=${WINE64:-/usr/lib/wine/wine64}
volumes=${VELQUORA_VOLUMES_DIR:-${VELQUORA_BUILD_DIR:?}/client-volumes}
dosdevices="${WINEPREFIX:?}/dosdevices"

if [[ ! -d $dosdevices ]]; then
  # A prefix that was never booted: Wine creates it on the first start.
  "$wine64" wineboot -u >/dev/null 2>&1 || true
fi

mapped=()
declare -A previous=()
mounted=0
cleanup() {
  local link
  for link in "${mapped[@]}"; do
    rm -f "$link"
    if [[ -n ${previous[$link]:-} ]]; then ln -sfn "${previous[$link]}" "$link"; fi
  done
  if [[ $mounted == 1 ]]; then umount "$volumes/small" 2>/dev/null || true; fi
}
trap cleanup EXIT

# Links the letter's device to a folder, remembering what the prefix had there.
map_letter() {  # letter folder
  local link="$dosdevices/$1:"
  if [[ -L $link ]]; then previous[$link]=$(readlink "$link"); fi
  ln -sfn "$2" "$link"
  mapped+=("$link")
}

for letter in d e f g h i j k l m n o p q r s t u v w x; do
  mkdir -p "$volumes/$letter"
  map_letter "$letter" "$volumes/$letter"
done

mkdir -p "$volumes/small"
if mountpoint -q "$volumes/small" || { [[ $(id -u) == 0 ]] && mount -t tmpfs -o size=40m tmpfs "$volumes/small" 2>/dev/null && mounted=1; }; then
  map_letter y "$volumes/small"
  export VELQUORA_SMALL_VOLUME_LETTER=Y
fi

"$wine64" "$program" "$@"
