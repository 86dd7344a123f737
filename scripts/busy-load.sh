# Busy work beside the tests: processes that keep the processors busy until they are stopped.
# Sourced by the scripts that run tests.

velquora_busy_pids=()

# Starts N spinning processes (none for 0); each runs at normal priority, as other work would.
velquora_start_busy_load() {
  local count=${1:-0}
  if ! [[ $count =~ ^[0-9]+$ ]]; then
    echo "VELQUORA_TEST_LOAD must be a number of processes, not '$count'" >&2
    return 1
  fi
  local i
  for ((i = 0; i < count; i++)); do
    bash -c 'while :; do :; done' &
    velquora_busy_pids+=("$!")
  done
  if ((count > 0)); then
    echo "busy load: $count spinning processes beside the tests"
  fi
}

velquora_stop_busy_load() {
  if ((${#velquora_busy_pids[@]} > 0)); then
    kill "${velquora_busy_pids[@]}" 2>/dev/null || true
    wait "${velquora_busy_pids[@]}" 2>/dev/null || true
    velquora_busy_pids=()
  fi
}
