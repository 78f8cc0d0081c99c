# Waiting for the program's window and for its end; sourced.

# wait_for_window <title pattern> <pid>: prints the id of the visible window
# whose title matches, or nothing once the program has ended or after 30 s.
wait_for_window() {
  local window=""
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$2" 2>/dev/null || break
    sleep 0.1
  done
  echo "$window"
}

# wait_for_exit <pid>: waits up to 30 s for the program to end and returns its
# exit status. A program still running then fails the wait and is killed with
# SIGKILL: SDL would turn SIGTERM into a quit event and a clean exit.
wait_for_exit() {
  local start=$SECONDS
  while kill -0 "$1" 2>/dev/null && [ $((SECONDS - start)) -lt 30 ]; do sleep 0.1; done
  if kill -0 "$1" 2>/dev/null; then
    kill -KILL "$1"
    wait "$1" 2>/dev/null
    echo "wait_for_exit: the program was still running after $((SECONDS - start)) s; killed" >&2
    return 124
  fi
  wait "$1"
}
