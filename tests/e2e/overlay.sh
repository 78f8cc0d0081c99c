#!/usr/bin/env bash
# The overlay menu with real mouse clicks, a fake zenity first on PATH answering
# for the file dialog: cancelled dialogs change nothing, File > Open loads a
# second model, Audio > Load swaps the track, and a drag on the seek slider
# moves the music, which ends the demo once past 100 s. A screenshot shows the
# menu bar; the validation layer stays silent and nothing leaks.
#   overlay.sh <tessary> <run folder> <bake_model> <xwd_pixels> <audio fixture folder>
source "$(dirname "$0")/common.sh" "$@"
bake_model=$3 xwd_pixels=$4 fixtures=$5
cp -r "$run_dir"/* .
title=$(sed -n '/^\[demo\]/,/^\[/{s/^name *= *"\(.*\)"/\1/p}' demo.toml)

# The second model: one orange triangle, baked beside the demo's resources.
cat >triangle.gltf <<'GLTF'
{
  "asset": {"version": "2.0"},
  "scene": 0,
  "scenes": [{"nodes": [0]}],
  "nodes": [{"mesh": 0, "name": "Triangle"}],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "material": 0}]}],
  "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [1.0, 0.5, 0.0, 1.0]}}],
  "buffers": [{"byteLength": 44, "uri": "data:application/octet-stream;base64,AACAvwAAgL8AAAAAAACAPwAAgL8AAAAAAAAAAAAAgD8AAAAAAAABAAIAAAA="}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 6}],
  "accessors": [
    {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [-1, -1, 0], "max": [1, 1, 0]},
    {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}
  ]
}
GLTF
"$bake_model" triangle.gltf res >/dev/null || fail "the second model did not bake"

# The fake dialog logs its arguments and prints the answer of the moment;
# an empty answer is a cancel.
mkdir bin
cat >bin/zenity <<'ZENITY'
#!/bin/sh
printf '%s\n' "$*" >>"$DIALOG_LOG"
answer=$(cat "$DIALOG_ANSWER")
[ -n "$answer" ] || exit 1
printf '%s\n' "$answer"
ZENITY
chmod +x bin/zenity
export PATH="$work/bin:$PATH" DIALOG_LOG="$work/dialog.log" DIALOG_ANSWER="$work/answer.txt"
: >dialog.log
: >answer.txt

"$here/with_vulkan" bash -c '
  source "$E2E_DIR/window.sh"
  tessary=$1 title=$2 fixtures=$3 work=$4 xwd_pixels=$5
  "$tessary" >out.txt 2>err.txt &
  pid=$!
  window=$(wait_for_window "^$title - " $pid)
  [ -n "$window" ] || { echo "the demo window never showed" >>steps.txt; kill $pid; exit 2; }

  source "$E2E_DIR/overlay_menu.sh"
  # Whether the track length or position on the bar differs from the one in a file.
  length_other_than() { shot && length_label probe.xwd >length.txt && [ -s length.txt ] && ! cmp -s length.txt "$1"; }
  position_other_than() { shot && position_label probe.xwd >position.txt && [ -s position.txt ] && ! cmp -s position.txt "$1"; }

  step="starting"
  wait_until "the menu bar" bar_shown
  cp probe.xwd start.xwd
  length_label start.xwd >start_length.txt

  # The demo track ends the demo at 100 s of music time: until Audio > Load
  # replaces it, every pick starts in its first half.
  : >answer.txt
  step="cancelling File > Open"
  seek_back_if_late
  file_open
  step="cancelling Audio > Load"
  seek_back_if_late
  audio_load
  # A track taken over after the frame of the dialog shows in the next frame.
  wait_until "both menus closed" menus_closed
  position_label probe.xwd >closed_position.txt
  wait_until "a frame after the menu closed" position_other_than closed_position.txt
  cp probe.xwd cancelled.xwd
  cp out.txt out_cancelled.txt; cp err.txt err_cancelled.txt
  length_label cancelled.xwd >cancelled_length.txt

  step="loading the 3 s track"
  echo "$fixtures/tones_3s.ogg" >answer.txt
  seek_back_if_late
  audio_load
  wait_until "another track length on the bar" length_other_than start_length.txt
  cp length.txt short_length.txt
  # On the demo track, 110 s long, this would end the demo.
  step="dragging the 3 s track to its end"
  drag_slider end

  step="opening the second model"
  echo "$work/triangle.gltf" >answer.txt
  file_open
  wait_until "a load line for the second model" grep -q "^Load Model triangle.gltf " out.txt

  step="loading the 180 s track"
  echo "$fixtures/long_180s.ogg" >answer.txt
  audio_load
  wait_until "another track length on the bar" length_other_than short_length.txt
  # Past 100 s of music time the demo ends.
  step="dragging the 180 s track to its end"
  drag_slider end may_end
  wait_for_exit $pid
' _ "$tessary" "$title" "$fixtures" "$work" "$xwd_pixels"
status=$?
if [ -s steps.txt ]; then
  fail "$(cat steps.txt)"
  cat out.txt err.txt
  finish
fi
[ $status -eq 0 ] || { fail "the run ended with $status"; cat out.txt err.txt; }

# The menu bar: its background (ImGui's menu bar grey) right of the slider, and
# light text over it where File is written.
for point in "1150 9" "1200 4" "1270 15"; do
  [ "$("$xwd_pixels" start.xwd $point)" = "36 36 36" ] || fail "no menu bar at $point: $("$xwd_pixels" start.xwd $point)"
done
file_label=$(for x in $(seq 12 40); do for y in $(seq 4 14); do echo "$x $y"; done; done)
"$xwd_pixels" start.xwd $file_label | awk '$1 > 200 && $2 > 200 && $3 > 200 { found = 1 } END { exit !found }' ||
  fail "no text on the menu bar"

# The track length on the label: the same after cancelling, another after Audio > Load.
[ -s start_length.txt ] || fail "the track label was not read"
cmp -s start_length.txt cancelled_length.txt || fail "a cancelled dialog changed the track label"
cmp -s start_length.txt short_length.txt && fail "Audio > Load left the track label as it was"

# Cancelled dialogs: both asked, nothing loaded or reported.
[ "$(wc -l <dialog.log)" -eq 5 ] || fail "expected 5 dialogs, got $(wc -l <dialog.log)"
folder=$(cd "$work" && pwd -P)
[ "$(sed -n 1p dialog.log)" = "--file-selection --filename=$folder/ --file-filter=model | *.glb *.gltf" ] ||
  fail "File > Open asked: $(sed -n 1p dialog.log)"
[ "$(sed -n 2p dialog.log)" = "--file-selection --filename=$folder/ --file-filter=audio | *.mp3 *.ogg" ] ||
  fail "Audio > Load asked: $(sed -n 2p dialog.log)"
[ "$(grep -c '^Load Model ' out_cancelled.txt)" -eq 1 ] || fail "a cancelled File > Open loaded a model"
[ -s err_cancelled.txt ] && fail "a cancelled dialog printed: $(cat err_cancelled.txt)"

# The second model: its conversion and resource lines.
grep -q "^Load Model triangle.gltf [0-9]*us$" out.txt || fail "no load line for the second model"
grep -q "^Convert Mesh triangle.gltf:\[Mesh 1/1, Prim 1/1\] " out.txt || fail "no mesh line for the second model"
grep -q "^Convert Material triangle.gltf:\[Material 1/1\] " out.txt || fail "no material line for the second model"

grep -q "Failed to load audio track" err.txt && fail "a track did not load: $(cat err.txt)"
grep -q "Leaked GPU allocation" err.txt && fail "leaked GPU allocations"
finish
