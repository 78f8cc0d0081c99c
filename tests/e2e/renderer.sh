#!/usr/bin/env bash
# The renderer on lavapipe under the validation layer: the start-up lines, the
# shown window, resizes, the end by Escape and by a close request, both
# optional extension groups, and the two construction failures.
#   renderer.sh <tessary> <run folder> <send_close_request>
source "$(dirname "$0")/common.sh" "$@"
send_close=$3
ln -s "$run_dir/res" res
write_demo_toml Renderer

# Runs the program with the given arguments on a fresh display and plays the
# given user actions against its window: resize:WxH, escape, close.
# Standard output and error go to out.txt and err.txt; returns the exit status.
run_with_actions() {
  local actions=$1
  shift
  "$here/with_vulkan" bash -c '
  source "$E2E_DIR/window.sh"
    send_close=$1 actions=$2 tessary=$3
    shift 3
    "$tessary" "$@" >out.txt 2>err.txt &
    pid=$!
    window=$(wait_for_window "^Renderer - Crew \(Party\)$" $pid)
    if [ -z "$window" ]; then
      wait_for_exit $pid
      exit $?
    fi
    for action in $actions; do
      case $action in
        resize:*)
          size=${action#resize:}
          xdotool windowsize "$window" "${size%x*}" "${size#*x}"
          for _ in $(seq 100); do grep -q "^Resize $size\$" out.txt && break; sleep 0.1; done ;;
        escape) xdotool key --window "$window" Escape ;;
        close) "$send_close" "$window" ;;
      esac
    done
    wait_for_exit $pid
  ' _ "$send_close" "$actions" "$tessary" "$@"
}

expect_status() {
  local got=$1 want=$2 what=$3
  [ "$got" -eq "$want" ] || { fail "$what: exit status $got, expected $want"; cat out.txt err.txt; }
}

device_line=$(VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.json vulkaninfo --summary 2>/dev/null |
  sed -n 's/^[[:space:]]*deviceName[[:space:]]*= //p' | head -n 1)

# Escape ends a run after two resizes; the second changes only the height.
run_with_actions "resize:800x600 resize:800x500 escape"
expect_status $? 0 "escape run"
printf 'VK_EXT_debug_utils: Enabled\nAvailable Vulkan Devices:\nDevice 0: %s\nSelected Device 0: %s\nResize 800x600\nResize 800x500\n' \
  "$device_line" "$device_line" >expected.txt
without_load_times out.txt | diff -u expected.txt - || fail "escape run: unexpected standard output"
grep -q "^Failed to load audio track: missing.ogg (BASS Error Code: " err.txt ||
  fail "escape run: no audio track message"
grep -q "Leaked GPU allocation" err.txt && fail "escape run: leaked GPU allocations"

# A resize to the current size prints nothing; a close request ends the run.
# The track is a FIFO that nobody writes to: it is refused at once, like a
# missing file, and the demo runs on.
mkfifo pipe.ogg
sed -i 's/^track = .*/track = "pipe.ogg"/' demo.toml
run_with_actions "resize:640x480 resize:640x480 close"
expect_status $? 0 "close run"
[ "$(grep -c '^Resize ' out.txt)" -eq 1 ] || fail "close run: expected one Resize line"
grep -q "^Failed to load audio track: pipe.ogg (BASS Error Code: 2)" err.txt ||
  fail "close run: no audio track message for the FIFO"

# Both switches: every group name prints Enabled on lavapipe.
run_with_actions "escape" --allow-mesh-shaders --allow-raytracing
expect_status $? 0 "mesh and ray tracing run"
printf 'VK_EXT_mesh_shader: Enabled\nVK_KHR_acceleration_structure: Enabled\nVK_KHR_deferred_host_operations: Enabled\nVK_KHR_ray_query: Enabled\n' \
  >expected.txt
without_load_times out.txt | sed -n '/^Selected Device/,$p' | tail -n +2 >groups.txt
diff -u expected.txt groups.txt || fail "mesh and ray tracing run: unexpected group lines"

# A device index past the list fails the construction: status 1, no window.
run_with_actions "" --device-index 7
expect_status $? 1 "device index 7"
printf 'VK_EXT_debug_utils: Enabled\nAvailable Vulkan Devices:\nDevice 0: %s\nFailed to initialize Vulkan: Device index 7 is out of range: 1 device is available\n' \
  "$device_line" >expected.txt
diff -u expected.txt out.txt || fail "device index 7: unexpected standard output"

# No driver at all.
WITH_VULKAN_NO_INSTANCE=1 VK_ICD_FILENAMES=$work/no-driver.json run_with_actions ""
expect_status $? 1 "no driver"
grep -q "^Failed to initialize Vulkan: Failed to create Vulkan instance" out.txt || fail "no driver: no failure line"
grep -q "VK_ERROR_INCOMPATIBLE_DRIVER" out.txt || fail "no driver: the result code is not shown"

# Shader programs under each other's names stop the start with status 1 and
# the key, before any driver sees them. The names come from the shader build's
# stamps next to the run folder.
shader_file() { sed -n 's/.* -> //p' "$run_dir/../shaders/$1.stamp"; }
for pair in "Simple.vert Simple.frag" "ComputePrimaryVisibility.comp PostProcessing.comp"; do
  first=${pair% *} second=${pair#* }
  rm -rf res && mkdir res && ln -s "$run_dir"/res/* res/
  ln -sf "$run_dir/res/$(shader_file "$second")" "res/$(shader_file "$first")"
  ln -sf "$run_dir/res/$(shader_file "$first")" "res/$(shader_file "$second")"
  run_with_actions ""
  expect_status $? 1 "$first and $second swapped"
  grep -qx "Resource shaders/$first is damaged or belongs to another key" err.txt ||
    { fail "$first and $second swapped: no refusal naming shaders/$first"; cat out.txt err.txt; }
done
rm -rf res && ln -s "$run_dir/res" res

finish
