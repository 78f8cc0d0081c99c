#!/usr/bin/env bash
# The sample demo as scripts/demo plays it: its demo.toml, the baked scene and
# the generated track. The music opens and plays, and Escape ends the run
# cleanly under the validation layer, leaving nothing behind in the demo folder.
# Memory stays bounded while it plays: the frame loop allocates nothing, and in
# sanitizer builds the driver's churn must not pile up in the quarantine.
source "$(dirname "$0")/common.sh" "$@"
cp -r "$run_dir"/* .
rm -f imgui.ini

title=$(sed -n '/^\[demo\]/,/^\[/{s/^name *= *"\(.*\)"/\1/p}' demo.toml)
"$here/with_vulkan" bash -c '
  source "$E2E_DIR/window.sh"
  "$1" >out.txt 2>err.txt &
  pid=$!
  window=$(wait_for_window "^$2 - " $pid)
  [ -n "$window" ] || { echo "the demo window never showed"; kill $pid; exit 2; }
  # Two new pictures: the first frame, then one at a later music time.
  { wait_for_picture_change && wait_for_picture_change; } || echo "the picture never moved" >steps.txt
  sleep 5
  awk "/^VmHWM:/ { print \$2 }" /proc/$pid/status >peak_kib.txt
  xdotool key --window "$window" Escape
  wait_for_exit $pid
' _ "$tessary" "$title"
status=$?
cat out.txt err.txt
[ $status -eq 0 ] || fail "the demo ended with $status"
[ -s steps.txt ] && fail "$(cat steps.txt)"
grep -q "Failed to load audio track" err.txt && fail "the demo track did not open"
grep -q "Leaked GPU allocation" err.txt && fail "leaked GPU allocations"
peak=$(cat peak_kib.txt 2>/dev/null)
echo "peak resident memory after 5 s of play: $((${peak:-0} / 1024)) MiB"
[ -n "$peak" ] && [ "$peak" -lt $((1536 * 1024)) ] || fail "the player held ${peak:-an unknown number of} KiB after 5 s of play"
rm -f peak_kib.txt
[ -e imgui.ini ] && fail "the player wrote imgui.ini into the demo folder"
finish
