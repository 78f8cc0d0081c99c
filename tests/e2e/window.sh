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

# wait_for_picture_change: screenshots of the screen, up to 30 s, until one
# differs from the first: the program has shown a new frame (the demo moves
# with the music, so a later frame looks different).
wait_for_picture_change() {
  local start=$SECONDS
  xwd -silent -root >picture_before.xwd
  while [ $((SECONDS - start)) -lt 30 ]; do
    xwd -silent -root >picture_after.xwd
    cmp -s picture_before.xwd picture_after.xwd || return 0
    sleep 0.1
  done
  return 1
}

# wait_for_line <pattern> <file>: up to 30 s until a line of the file matches.
wait_for_line() {
  local start=$SECONDS
  until grep -q "$1" "$2"; do
    [ $((SECONDS - start)) -lt 30 ] || return 1
    sleep 0.1
  done
}
