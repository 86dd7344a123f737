#!/usr/bin/env bash
# Runs a test program in a Wine prefix of its run's own and on a display of its own, so that test
# programs can run side by side: each has its own wineserver, services, windows and drive letters.
# The prefix (build/<form>/prefixes/NAME) is removed when the program passes and kept for a look
# when it fails.
#
# By default the prefix is a copy of the booted prefix named by WINEPREFIX (a new one is booted
# when there is none to copy), and the program runs in this environment (language included).
#
# --own-prefix gives the program a prefix booted in its own language instead, for programs that
# install services: the display and the language are set before the prefix's first Wine command,
# so that services.exe (and so every service it starts) inherits them. Such prefixes are copies of
# one booted per language (build/<form>/prefix-templates, made by the first program that needs it;
# scripts/test.sh removes them before each run). The language is Chinese (code page 936) unless
# VELQUORA_PREFIX_LANG names another locale. VELQUORA_PREFIX_PREPARE, when set, is a command run
# once the prefix is booted (with WINEPREFIX set); the wineserver is then restarted, so that what
# it read at its start (CD-ROM marks, volume labels) follows what the command set up.
#
# Usage: run-in-prefix.sh [--own-prefix] NAME COMMAND [ARGUMENTS...]
#        (VELQUORA_BUILD_DIR and VELQUORA_SOURCE_DIR set)
set -uo pipefail
own=false
if [[ ${1:-} == --own-prefix ]]; then
  own=true
  shift
fi
name=$1
shift
source "${VELQUORA_SOURCE_DIR:?}/scripts/wine-env.sh"
prefix="${VELQUORA_BUILD_DIR:?}/prefixes/$name"

rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
if $own; then
  export LANG=${VELQUORA_PREFIX_LANG:-zh_CN.UTF-8}
  export LC_ALL=$LANG
  unset JMBRIDGE_STATE_DIR
else
  # Client programs put volumes behind the emulator's letters: in a folder of this run's own.
  export VELQUORA_VOLUMES_DIR="$VELQUORA_BUILD_DIR/client-volumes/$name"
fi

velquora_start_private_display || exit 1
trap 'velquora_stop_prefix; velquora_stop_display' EXIT
if ! $own && [[ -f ${WINEPREFIX:-}/system.reg ]]; then
  # A booted prefix needs no boot: the copy's wineserver and services start with the program,
  # in this environment (display, language).
  cp -a "$WINEPREFIX" "$prefix"
  export WINEPREFIX=$prefix
elif $own; then
  # A prefix of its own is a copy of one booted in its language, booted once for all the
  # programs of that language by the first of them (a boot costs far more than a copy). Nothing
  # of Wine runs in the copy before the program: its wineserver and services start in this
  # environment, as in a newly booted prefix.
  template="$VELQUORA_BUILD_DIR/prefix-templates/$LANG"
  mkdir -p "$(dirname "$template")"
  (
    flock 9
    if [[ ! -f $template/system.reg ]]; then
      rm -rf "$template"
      velquora_boot_prefix "$template" && velquora_stop_prefix
    fi
  ) 9>"$template.lock"
  cp -a "$template" "$prefix"
  export WINEPREFIX=$prefix
else
  velquora_boot_prefix "$prefix"
fi
if $own && [[ -n ${VELQUORA_PREFIX_PREPARE:-} ]]; then
  bash -c "$VELQUORA_PREFIX_PREPARE" || exit 1
  velquora_stop_prefix
fi

"$@"
status=$?
# A passed run leaves no prefix behind (each is some 700 MB); a failed one keeps it for a look.
velquora_stop_prefix
if (( status == 0 )); then
  rm -rf "$prefix"
fi
exit $status
