# Shared by the scripts: a Wine prefix of the build's own and a virtual display.
# Source it, then call velquora_start_display and velquora_boot_prefix PREFIX.

export WINEDEBUG=${WINEDEBUG:--all}
export WINE64=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver64

velquora_display_pid=""

# Starts Xvfb on a free display number unless a display is already usable.
velquora_start_display() {
  if [[ -n "${DISPLAY:-}" && "${CI:-}" != "true" ]] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  local number
  for number in $(seq 90 120); do
    if [[ ! -e /tmp/.X${number}-lock && ! -e /tmp/.X11-unix/X${number} ]]; then
      Xvfb ":${number}" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      velquora_display_pid=$!
      export DISPLAY=":${number}"
      local tries
      for tries in $(seq 1 50); do
        if xdpyinfo >/dev/null 2>&1; then return 0; fi
        sleep 0.1
      done
      echo "Xvfb did not start on :${number}" >&2
      return 1
    fi
  done
  echo "no free display number for Xvfb" >&2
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
