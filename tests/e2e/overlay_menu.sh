# Driving the overlay's menu bar with the mouse; sourced inside with_vulkan by
# scripts whose fake dialog appends one line per run to dialog.log.
# Needs $xwd_pixels.

# The program reads the pointer through the input devices, which an absolute
# move (a warp) bypasses: a small relative move after it makes the device report.
point() { xdotool mousemove "$1" "$2"; xdotool mousemove_relative -- 1 0; xdotool mousemove_relative -- -1 0; }
click() { point "$1" "$2"; sleep 0.4; xdotool click 1; sleep 0.4; }
# Polls screenshots (up to 20 s) until the awk condition holds for some pixel of the region x0 x1 y0 y1.
wait_for_pixels() {
  local condition=$1 points start=$SECONDS
  points=$(for x in $(seq "$2" "$3"); do for y in $(seq "$4" "$5"); do echo "$x $y"; done; done)
  while [ $((SECONDS - start)) -lt 20 ]; do
    xwd -silent -root >probe.xwd
    "$xwd_pixels" probe.xwd $points | awk "$condition { found = 1 } END { exit !found }" && return 0
    sleep 0.2
  done
  return 1
}
wait_for_dialogs() { for _ in $(seq 200); do [ "$(wc -l <dialog.log)" -ge "$1" ] && return 0; sleep 0.1; done; return 1; }
# pick <menu x> <item y> <dialogs so far>: opens the menu (again, if a click
# came before the program saw the pointer there), waits for its white item
# labels, clicks the item and waits for the dialog.
pick() {
  for _ in 1 2 3; do
    click "$1" 9
    wait_for_pixels "\$1 > 200 && \$2 > 200 && \$3 > 200" $(($1 - 8)) $(($1 + 8)) 28 38 && break
  done
  click "$1" "$2"
  wait_for_dialogs $(($3 + 1)) || echo "no dialog after dialog $3" >>steps.txt
  sleep 1
}
# Menu bar: File at x 20, Audio at x 70; File > Open is the second item, Audio > Load the first.
file_open() { pick 20 50 "$1"; }
audio_load() { pick 70 33 "$1"; }
