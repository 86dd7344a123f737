# Shared by the scripts: a Wine prefix of the build's own and a virtual display.
# Source it, then call velquora_start_display and velquora_boot_prefix PREFIX.

export WINEDEBUG=${WINEDEBUG:--all}
export WINE64=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver64

velquora_display_pid=""

# Uses the display in DISPLAY when it answers (outside CI), else starts an Xvfb of its own.
velquora_start_display() {
  if [[ -n "${DISPLAY:-}" && "${CI:-}" != "true" ]] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  velquora_start_private_display
}

# Starts an Xvfb of this caller's own on a display number the server picks itself, whatever
# DISPLAY says: programs that click into windows must not share a screen with others doing so.
velquora_start_private_display() {
  local number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  velquora_display_pid=$!
  local tries
  for tries in $(seq 1 100); do
    if [[ -s $number_file ]]; then
      export DISPLAY=":$(head -n 1 "$number_file")"
      rm -f "$number_file"
      return 0
    fi
    sleep 0.1
  done
  rm -f "$number_file"
  echo "Xvfb did not start" >&2
  return 1
}

velquora_stop_display() {
  if [[ -n "$velquora_display_pid" ]]; then
    kill "$velquora_display_pid" 2>/dev/null || true
    wait "$velquora_display_pid" 2>/dev/null || true
    velquora_display_pid=""
  fi
}

# Creates (or refreshes) a prefix. The wineserver and services.exe start with the environment
# of the first Wine command, so DISPLAY and LANG must be set before this runs.
velquora_boot_prefix() {
  export WINEPREFIX="$1"
  mkdir -p "$WINEPREFIX"
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINE64" wineboot -u >/dev/null 2>&1
}

velquora_stop_prefix() {
  if [[ -n "${WINEPREFIX:-}" ]]; then
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$WINESERVER" -w >/dev/null 2>&1 || true
  fi
}
