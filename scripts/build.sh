#!/usr/bin/env bash
# Builds the 64-bit form (with tests; it runs under Wine) and the shipped 32-bit form.
# Usage: scripts/build.sh [x64|x86|all] [TARGET...]   (default: all; every target)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
which=${1:-all}
shift || true
targets=()
if (($#)); then targets=(--target "$@"); fi

configure_and_build() {
  local name=$1 toolchain=$2 tests=$3
  local dir="$root/build/$name"
  if [[ ! -f "$dir/build.ninja" ]]; then
    cmake -S "$root" -B "$dir" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" \
      -DCMAKE_BUILD_TYPE=Release \
      -DVELQUORA_BUILD_TESTS="$tests" >/dev/null
  fi
  cmake --build "$dir" "${targets[@]}"
}

if [[ $which == all || $which == x64 ]]; then configure_and_build x64 mingw-x86_64.cmake ON; fi
if [[ $which == all || $which == x86 ]]; then configure_and_build x86 mingw-i686.cmake OFF; fi
