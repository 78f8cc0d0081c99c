#!/usr/bin/env bash
# The sample demo's scene loads at start: one timing line for the conversion,
# then one per resource in the loader's order, and the run stays clean under
# the validation layer. Extra arguments go to the player (--allow-raytracing).
source "$(dirname "$0")/common.sh" "$@"
shift 2
cp -r "$run_dir"/* .

title=$(sed -n '/^\[demo\]/,/^\[/{s/^name *= *"\(.*\)"/\1/p}' demo.toml)
"$here/with_vulkan" bash -c '
  source "$E2E_DIR/window.sh"
  tessary=$1 title=$2
  shift 2
  "$tessary" "$@" >out.txt 2>err.txt &
  pid=$!
  window=$(wait_for_window "^$title - " $pid)
  [ -n "$window" ] || { echo "the demo window never showed"; kill $pid; exit 2; }
  # The load prints its last line before the first frame; a new picture after
  # it is a frame drawn with the model.
  wait_for_line "^Convert Material scene\.gltf:\[Material 4/4\] " out.txt || echo "the load never finished" >steps.txt
  wait_for_picture_change || echo "no frame after the load" >>steps.txt
  xdotool key --window "$window" Escape
  wait_for_exit $pid
' _ "$tessary" "$title" "$@"
status=$?
cat out.txt err.txt
[ $status -eq 0 ] || fail "the demo ended with $status"
[ -s steps.txt ] && fail "$(cat steps.txt)"
grep -q "Leaked GPU allocation" err.txt && fail "leaked GPU allocations"

steps=$(grep -E '^(Load Model|Convert (Scene|Mesh|Texture|Material)) ' out.txt | cut -d' ' -f1,2 | tr ' ' _ | tr '\n' ' ')
expected="Load_Model Convert_Scene Convert_Mesh Convert_Mesh Convert_Mesh Convert_Mesh Convert_Texture Convert_Texture Convert_Texture Convert_Material Convert_Material Convert_Material Convert_Material "
[ "$steps" = "$expected" ] || fail "timing lines out of order: $steps"
grep -qE '^Load Model scene\.gltf [0-9]+us$' out.txt || fail "no Load Model line for scene.gltf"
grep -qE '^Convert Mesh scene\.gltf:\[Mesh 2/4, Prim 1/1\] [0-9]+us$' out.txt || fail "no line for the second mesh"
grep -qE '^Convert Texture scene\.gltf:\[Texture 3/3\] [0-9]+us$' out.txt || fail "no line for the third texture"
grep -qE '^Convert Material scene\.gltf:\[Material 4/4\] [0-9]+us$' out.txt || fail "no line for the last material"
finish
