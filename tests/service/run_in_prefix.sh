#!/usr/bin/env bash
# Runs a test program under wine64 in a Wine prefix of its own. The display and the language are
# set before the prefix's first Wine command, so that services.exe (and so every service it
# starts) inherits them: a display for windows and the language, Chinese (code page 936) unless
# VELQUORA_PREFIX_LANG names another locale. VELQUORA_PREFIX_PREPARE, when set, is a command run
# once the prefix is booted (with WINEPREFIX set); the wineserver is then restarted, so that what
# it read at its start (CD-ROM marks, volume labels) follows what the command set up.
# The prefix is removed when the program passes.
# Usage: run_in_prefix.sh PREFIX PROGRAM [ARGUMENTS...]
set -euo pipefail
prefix=$1
shift
source "${VELQUORA_SOURCE_DIR:?}/scripts/wine-env.sh"
export LANG=${VELQUORA_PREFIX_LANG:-zh_CN.UTF-8}
export LC_ALL=$LANG
unset JMBRIDGE_STATE_DIR
velquora_start_private_display
trap 'velquora_stop_prefix; velquora_stop_display' EXIT
velquora_boot_prefix "$prefix"
if [[ -n ${VELQUORA_PREFIX_PREPARE:-} ]]; then
  bash -c "$VELQUORA_PREFIX_PREPARE"
  velquora_stop_prefix
fi
status=0
"$WINE64" "$@" || status=$?
# A passed run leaves no prefix behind (each is some 700 MB); a failed one keeps it for a look.
velquora_stop_prefix
if (( status == 0 )); then
  rm -rf "$prefix"
fi
exit $status
