# Starting and stopping plcsim from a script. Each simulator runs in the background with its
# standard output and errors in a file of the caller's, is waited for until it prints its ready
# line (its link is in place then), and is stopped by its process ID. Sourced by bash scripts,
# which stop every simulator they started with stop_all_plcsims, from an EXIT trap, so that a
# script that fails leaves none running.

# The simulators started and not yet stopped, kept when the file is sourced again.
declare -p plcsim_pids >/dev/null 2>&1 || plcsim_pids=()
plcsim_pid=""  # the one started last

# start_plcsim_process PROGRAM OUTPUT ARGS...: starts PROGRAM (a plcsim) with ARGS, its output in
# OUTPUT, and waits for its ready line. False when it ends or stays silent for 20 s first; it is
# stopped then, and OUTPUT says why.
start_plcsim_process() {
  local program=$1 output=$2
  shift 2
  "$program" "$@" >"$output" 2>&1 &
  plcsim_pid=$!
  plcsim_pids+=("$plcsim_pid")
  if ! wait_plcsim_ready "$plcsim_pid" "$output"; then
    stop_plcsim "$plcsim_pid"
    return 1
  fi
}

# wait_plcsim_ready PID OUTPUT: waits until the plcsim PID has written its ready line to OUTPUT.
# False when it ends, or has not written it within 20 s.
wait_plcsim_ready() {
  local pid=$1 output=$2 tries
  for ((tries = 0; tries < 200; tries++)); do
    grep -q '^plcsim ready' "$output" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# stop_plcsim PID: asks the plcsim PID to stop, which removes its link and prints its closing
# lines, gives it five seconds to do so, then kills it; and waits for it.
stop_plcsim() {
  local pid=$1 tries other left=()
  kill -TERM "$pid" 2>/dev/null || true
  for ((tries = 0; tries < 50; tries++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  for other in "${plcsim_pids[@]}"; do
    [[ $other == "$pid" ]] || left+=("$other")
  done
  plcsim_pids=("${left[@]}")
}

# stop_all_plcsims: stops every simulator started and not yet stopped.
stop_all_plcsims() {
  local pid
  for pid in "${plcsim_pids[@]}"; do
    stop_plcsim "$pid"
  done
}
