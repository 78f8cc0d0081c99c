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
  [ -n "$window" ] || { echo "the demo window never showed"; kill $pid; exit 2; }

  source "$E2E_DIR/overlay_menu.sh"
  wait_for_line() { for _ in $(seq 200); do grep -q "$1" "$2" && return 0; sleep 0.1; done; return 1; }
  # The pixels of the track length as the label shows it, "[1:50.00]" for the demo track.
  length_label() { "$xwd_pixels" "$1" $(for x in $(seq 208 270); do for y in $(seq 3 15); do echo "$x $y"; done; done); }
  # The slider runs from x 279 to 1111; dragging past its end gives its maximum.
  drag_slider_to_end() {
    point 700 9; sleep 0.5
    xdotool mousedown 1; sleep 0.6
    xdotool mousemove_relative -- 200 0; sleep 0.5
    xdotool mousemove_relative -- 375 0; sleep 0.6
    xdotool mouseup 1; sleep 0.6
  }

  # The menu bar grey right of the slider.
  wait_for_pixels "\$1 == 36 && \$2 == 36 && \$3 == 36" 1200 1200 4 4 || echo "the menu bar never showed" >>steps.txt
  xwd -silent -root >start.xwd
  length_label start.xwd >start_length.txt

  : >answer.txt
  file_open 0
  audio_load 1
  cp out.txt out_cancelled.txt; cp err.txt err_cancelled.txt
  xwd -silent -root >cancelled.xwd
  length_label cancelled.xwd >cancelled_length.txt

  echo "$work/triangle.gltf" >answer.txt
  file_open 2
  wait_for_line "^Load Model triangle.gltf " out.txt || echo "no load line for the second model" >>steps.txt

  echo "$fixtures/tones_3s.ogg" >answer.txt
  audio_load 3
  # The swap shows in the frame after the one that asked; the demo itself ends at 100 s.
  start=$SECONDS
  while [ $((SECONDS - start)) -lt 10 ]; do
    xwd -silent -root >short_track.xwd
    length_label short_track.xwd >short_length.txt
    cmp -s short_length.txt start_length.txt || break
    sleep 0.2
  done
  kill -0 $pid 2>/dev/null || echo "the demo ended before the new track showed" >>steps.txt
  # The demo track is 110 s long: at its end this drag would end the demo.
  drag_slider_to_end
  sleep 2
  kill -0 $pid 2>/dev/null && echo "running after dragging the 3 s track to its end" >>steps.txt

  echo "$fixtures/long_180s.ogg" >answer.txt
  audio_load 4
  # A drag that the program took for a click at its start stops short of 100 s: drag again.
  for _ in 1 2 3; do
    drag_slider_to_end
    for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break 2; sleep 0.1; done
  done
  wait_for_exit $pid
' _ "$tessary" "$title" "$fixtures" "$work" "$xwd_pixels"
status=$?
problems=$(grep -v '^running after' steps.txt 2>/dev/null)
[ -z "$problems" ] || fail "$problems"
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

grep -q "running after dragging the 3 s track" steps.txt 2>/dev/null ||
  fail "the 3 s track did not replace the demo track: dragging to its end ended the demo"
grep -q "Failed to load audio track" err.txt && fail "a track did not load: $(cat err.txt)"
grep -q "Leaked GPU allocation" err.txt && fail "leaked GPU allocations"
finish
