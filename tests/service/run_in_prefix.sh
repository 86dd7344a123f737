#!/usr/bin/env bash
# Runs a test program under wine64 in a Wine prefix of its own. The display and the language are
# set before the prefix's first Wine command, so that services.exe (and so every service it
# starts) inherits them: Chinese code page 936 and a display for windows.
# Usage: run_in_prefix.sh PREFIX PROGRAM [ARGUMENTS...]
set -euo pipefail
prefix=$1
shift
source "${VELQUORA_SOURCE_DIR:?}/scripts/wine-env.sh"
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
unset JMBRIDGE_STATE_DIR
velquora_start_display
trap 'velquora_stop_prefix; velquora_stop_display' EXIT
velquora_boot_prefix "$prefix"
# Under Wine a LocalSystem service sees %ProgramData% as C:\users\Public, while the test and
# bridgesim see C:\ProgramData: one emulator state folder for both.
state_folder="$prefix/drive_c/ProgramData/JMBridgeSim"
service_view="$prefix/drive_c/users/Public/JMBridgeSim"
mkdir -p "$state_folder"
if [[ ! -L "$service_view" ]]; then
  rm -rf "$service_view"
  ln -s "$state_folder" "$service_view"
fi
"$WINE64" "$@"
