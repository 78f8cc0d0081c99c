#!/usr/bin/env bash
# Start-up before any GPU work: command-line errors, demo.toml errors, and the
# hidden window titled from the demo that Escape closes.
set -uo pipefail
tessary=$1
run_dir=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect <status> <stream> <text> -- <command...>
expect() {
  local status=$1 stream=$2 text=$3
  shift 4
  "$@" >out.txt 2>err.txt
  local got=$?
  [ "$got" -eq "$status" ] || fail "$* exited $got, expected $status"
  if [ -n "$text" ]; then
    grep -qF -- "$text" "$stream" || { fail "$* did not print '$text' on $stream"; cat out.txt err.txt; }
  fi
}

write_demo() {
  cat >demo.toml <<TOML
[demo]
name = "Intro"
group = "Crew"
party = "Party"
track = "missing.ogg"
scene = "missing.gltf"

[[channels]]
name = "${1:-camera_fade}"
keys = [{ time = 0, value = "1.0" }]

[[shots]]
name = "CameraA"
time = 0.0
TOML
}

expect 1 err.txt "invalid digit found in string" -- "$tessary" --device-index x
expect 1 err.txt "" -- "$tessary" --device-index ""
expect 0 out.txt "Model to load" -- "$tessary" --help
expect 0 out.txt "0.1.0" -- "$tessary" --version

# No demo.toml: the command line is still checked first, then the file is missing.
expect 1 err.txt "Error: " -- "$tessary"
printf '[demo\n' >demo.toml
expect 1 err.txt "Error: TOML parse error at line 1" -- "$tessary"
write_demo other_channel
"$tessary" >out.txt 2>err.txt
[ $? -eq 1 ] || fail "a demo without camera_fade did not exit 1"
[ "$(cat err.txt)" = "Error: Channel not found" ] || fail "unexpected error text: $(cat err.txt)"

# A valid demo: the window carries the title; Escape ends the run with 0.
write_demo
ln -s "$run_dir/res" res
"$here/with_vulkan" bash -c '
  "$1" >run_out.txt 2>run_err.txt &
  pid=$!
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --name "^Intro - Crew \(Party\)$" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "no window titled Intro - Crew (Party)"; kill $pid; exit 2; }
  echo "$window" >window_id.txt
  xdotool key --window "$window" Escape
  for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null && { echo "still running after Escape"; kill $pid; exit 3; }
  wait $pid
' _ "$tessary"
status=$?
[ $status -eq 0 ] || { fail "the windowed run ended with $status"; cat run_out.txt run_err.txt 2>/dev/null; }

[ $failures -eq 0 ] && echo "all start-up checks passed"
exit $((failures > 0))
