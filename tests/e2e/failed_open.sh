#!/usr/bin/env bash
# A fatal stop while the music plays: File > Open, answered by a fake zenity
# first on PATH, names a model that was never baked. The program ends with
# status 1 and one line naming the model as its only error text: the sanitizers find
# nothing in the audio output's mixing thread, and the run ends in time.
#   failed_open.sh <tessary> <run folder> <xwd_pixels>
source "$(dirname "$0")/common.sh" "$@"
xwd_pixels=$3
cp -r "$run_dir"/* .
title=$(sed -n '/^\[demo\]/,/^\[/{s/^name *= *"\(.*\)"/\1/p}' demo.toml)
cat >unbaked.gltf <<'GLTF'
{"asset": {"version": "2.0"}, "scenes": [{"nodes": []}]}
GLTF

mkdir bin
cat >bin/zenity <<ZENITY
#!/bin/sh
printf '%s\n' "\$*" >>'$work/dialog.log'
printf '%s\n' '$work/unbaked.gltf'
ZENITY
chmod +x bin/zenity
export PATH="$work/bin:$PATH"
: >dialog.log

"$here/with_vulkan" bash -c '
  source "$E2E_DIR/window.sh"
  tessary=$1 title=$2 xwd_pixels=$3
  "$tessary" >out.txt 2>err.txt &
  pid=$!
  window=$(wait_for_window "^$title - " $pid)
  [ -n "$window" ] || { echo "the demo window never showed" >>steps.txt; kill $pid; exit 2; }
  source "$E2E_DIR/overlay_menu.sh"
  position_moved() { shot && position_label probe.xwd >position.txt && [ -s position.txt ] && ! cmp -s position.txt start_position.txt; }
  wait_until "the menu bar" bar_shown
  position_label probe.xwd >start_position.txt
  wait_until "the music playing" position_moved
  file_open
  wait_for_exit $pid
' _ "$tessary" "$title" "$xwd_pixels"
status=$?
[ -s steps.txt ] && fail "$(cat steps.txt)"
[ $status -eq 1 ] || fail "the run ended with $status, not 1"
grep -q "Failed to load audio track" err.txt && fail "the demo track did not play: $(cat err.txt)"
grep -q "unbaked\.gltf" err.txt || fail "no error naming the model"
grep -qE "Sanitizer|runtime error" err.txt && fail "a sanitizer report"
[ "$(wc -l <err.txt)" -eq 1 ] || fail "more than one line on standard error"
[ $failures -eq 0 ] || cat err.txt
finish
