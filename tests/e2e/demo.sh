#!/usr/bin/env bash
# The sample demo as scripts/demo plays it: its demo.toml, the baked scene and
# the generated track. The music opens and plays, and Escape ends the run
# cleanly under the validation layer.
set -uo pipefail
tessary=$1
run_dir=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
ln -s "$run_dir"/* .

title=$(sed -n '/^\[demo\]/,/^\[/{s/^name *= *"\(.*\)"/\1/p}' demo.toml)
"$here/with_vulkan" bash -c '
  "$1" >out.txt 2>err.txt &
  pid=$!
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name "^$2 - " 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "the demo window never showed"; wait $pid; exit 2; }
  sleep 1
  xdotool key --window "$window" Escape
  for _ in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null && { echo "still running after Escape"; kill $pid; }
  wait $pid
' _ "$tessary" "$title"
status=$?
cat out.txt err.txt
failures=0
[ $status -eq 0 ] || { echo "FAIL: the demo ended with $status"; failures=1; }
grep -q "Failed to load audio track" err.txt && { echo "FAIL: the demo track did not open"; failures=1; }
grep -q "Leaked GPU allocation" err.txt && { echo "FAIL: leaked GPU allocations"; failures=1; }
exit $failures
