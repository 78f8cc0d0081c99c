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

# wait_for_exit <pid>: waits up to 30 s, then kills; returns the exit status.
wait_for_exit() {
  for _ in $(seq 300); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$1" 2>/dev/null; then
    echo "still running" >&2
    kill "$1"
  fi
  wait "$1"
}
