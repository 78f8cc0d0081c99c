# Driving the overlay's menu bar with the mouse. The menus, their items and the
# seek slider are found in screenshots, and every step waits until the picture
# shows that the program saw the one before (a highlight under the pointer, an
# open menu, the slider's grab) or until the fake dialog ran. A step that does
# not come within 30 s, or a program that ends first, kills the program and
# ends the run at once with status 3, the reason in steps.txt.
# Sourced inside with_vulkan by scripts whose fake dialog appends one line per
# run to dialog.log. Needs $xwd_pixels and the program's $pid; $step, when set,
# names what the script was doing in that reason.

# Colours of the overlay's dark style as the screen shows them: text; the bar;
# a hover highlight, which the slider's grab shares; the slider's frame, and
# that frame at rest, under the pointer and held.
light='$1 > 200 && $2 > 200 && $3 > 200'
bar_grey='$1 == 36 && $2 == 36 && $3 == 36'
lit='$3 > 190 && $3 > $1 + 120'
slider_frame="!($bar_grey) && \$3 > \$1 + 20"
frame_rest='$3 < 100'
frame_hovered='$3 >= 100 && $3 < 150'
frame_held='$3 >= 150 && $3 < 190'

stop() {
  echo "${step:+$step: }$1" >>steps.txt
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  exit 3
}

# wait_until <what> <command...>: runs the command every 0.1 s until it succeeds.
wait_until() {
  local what=$1 start=$SECONDS
  shift
  until "$@"; do
    if ! kill -0 "$pid" 2>/dev/null; then
      "$@" && return 0
      stop "the program ended while waiting for $what"
    fi
    [ $((SECONDS - start)) -lt 30 ] || stop "waited 30 s for $what"
    sleep 0.1
  done
}

shot() { xwd -silent -root >probe.xwd; }

# The program reads the pointer through the input devices, which an absolute
# move (a warp) bypasses: a small relative move after it makes the device report.
point() { xdotool mousemove "$1" "$2"; xdotool mousemove_relative -- 1 0; xdotool mousemove_relative -- -1 0; }

# region <file.xwd> <x0> <x1> <y0> <y1>: "r g b x y" for each pixel of the region.
region() {
  local points
  points=$(awk -v x0="$2" -v x1="$3" -v y0="$4" -v y1="$5" \
    'BEGIN { for (x = x0; x <= x1; ++x) for (y = y0; y <= y1; ++y) print x, y }')
  paste -d " " <("$xwd_pixels" "$1" $points || echo unreadable) <(echo "$points")
}

# count <file.xwd> <awk condition> <x0> <x1> <y0> <y1>: how many pixels of the
# region meet the condition; nothing when the picture cannot be read.
count() {
  region "$1" "$3" "$4" "$5" "$6" | awk "/unreadable/ { bad = 1 } $2 { ++n } END { if (!bad) print n + 0 }"
}
seen() { local n; n=$(count "$@"); [ -n "$n" ] && [ "$n" -gt 0 ]; }
unseen() { [ "$(count "$@")" = 0 ]; }

# runs <file.xwd> <awk condition> <x0> <x1> <y0> <y1> <gap> [rows]: "first last"
# of each run of columns (or rows) of the region holding a pixel that meets the
# condition; runs less than <gap> apart count as one.
runs() {
  local from=$3 to=$4
  [ -z "${8:-}" ] || from=$5 to=$6
  region "$1" "$3" "$4" "$5" "$6" | awk -v gap="$7" -v rows="${8:-}" -v from="$from" -v to="$to" "
    $2 { hit[rows ? \$5 : \$4] = 1 }
    END {
      for (k = from; k <= to; ++k) {
        if (!(k in hit)) continue
        if (started && k - last > gap) print first, last
        if (!started || k - last > gap) first = k
        started = 1; last = k
      }
      if (started) print first, last
    }"
}

# The bar's parts in a screenshot, as "first last" columns. The slider is the
# widest run of its frame's colour along the bar's top row; left of it, the
# words of light text: File, Audio, then the track label "Track: 0:01.41 [1:50.00]".
slider_columns() { runs "$1" "$slider_frame" 0 1279 1 1 1 | awk '$2 - $1 > w { w = $2 - $1; s = $0 } END { print s }'; }
bar_words() {
  local first last
  read -r first last <<<"$(slider_columns "$1")"
  [ -n "$first" ] && runs "$1" "$light" 0 $((first - 1)) 3 15 6
}
menu_columns() { bar_words "$1" | sed -n "${2}p"; }
# A word of the bar as pixels, counted from the end: 1 the track length, 2 the position.
bar_word_pixels() {
  local first last
  read -r first last <<<"$(bar_words "$1" | tail -n "$2" | head -n 1)"
  [ -n "$last" ] && region "$1" "$first" "$last" 3 15
}
length_label() { bar_word_pixels "$1" 1; }
position_label() { bar_word_pixels "$1" 2; }
# The grab's first column, on the slider's middle row.
grab_column() {
  local first last
  read -r first last <<<"$(slider_columns "$1")"
  [ -n "$first" ] && runs "$1" "$lit" "$first" "$last" 9 9 12 | head -n 1 | cut -d" " -f1
}

# menu_items <file.xwd> <menu>: "top bottom" rows of each item of an open menu.
# The menu's window starts under the bar, dark where no item is lit, with the
# items' labels below the header's; without it there is nothing.
menu_items() {
  local first last window_top window_bottom
  read -r first last <<<"$(menu_columns "$1" "$2")"
  [ -n "$last" ] || return
  read -r window_top window_bottom <<<"$(runs "$1" "\$1 < 45 && \$2 < 45 && \$3 < 45 || $lit" \
    $((first - 3)) $((first - 3)) 20 300 1 rows | head -n 1)"
  [ "$window_top" = 20 ] || return
  runs "$1" "$light" "$first" "$last" 20 "$window_bottom" 3 rows
}

bar_shown() { shot && [ "$(bar_words probe.xwd | wc -l)" -ge 5 ]; }
# No menu header lit or open.
menus_closed() {
  local first last
  shot && read -r first last <<<"$(bar_words probe.xwd | sed -n 2p)" && [ -n "$last" ] &&
    unseen probe.xwd '$3 > $1 + 30' 0 $((last + 6)) 1 17
}
header_lit() { shot && seen probe.xwd "$lit" $(($2 - 4)) $(($3 + 4)) 1 17; }
menu_open() { shot && [ -n "$(menu_items probe.xwd "$1")" ]; }
item_lit() { menu_open "$1" && seen probe.xwd "$lit" "$2" "$3" "$4" "$5"; }
dialog_ran() { [ "$(wc -l <dialog.log)" -gt "$1" ]; }

# choose <menu> <item>: once both menus are closed, points at the menu's header
# and clicks once it lights up, points at the item once the menu is open and
# clicks once that lights up, then waits for the dialog the item opens.
choose() {
  local first last top bottom dialogs
  wait_until "both menus closed" menus_closed
  read -r first last <<<"$(menu_columns probe.xwd "$1")"
  point $(((first + last) / 2)) 9
  wait_until "the highlight on menu $1" header_lit "$1" "$first" "$last"
  xdotool click 1
  wait_until "menu $1 open" menu_open "$1"
  read -r top bottom <<<"$(menu_items probe.xwd "$1" | sed -n "${2}p")"
  [ -n "$bottom" ] || stop "no item $2 in menu $1"
  point $((first + 4)) $(((top + bottom) / 2))
  wait_until "the highlight on item $2 of menu $1" item_lit "$1" "$first" "$last" "$top" "$bottom"
  dialogs=$(wc -l <dialog.log)
  xdotool click 1
  wait_until "a dialog from item $2 of menu $1" dialog_ran "$dialogs"
}
# File > Open is the File menu's second item, Audio > Load the Audio menu's first.
file_open() { choose 1 2; }
audio_load() { choose 2 1; }

slider_is() {
  local first last
  shot && read -r first last <<<"$(slider_columns probe.xwd)" && [ -n "$last" ] &&
    seen probe.xwd "$1" $(((first + last) / 2)) $(((first + last) / 2)) 1 1
}
grab_at() {
  local first last
  [ "${2:-}" = may_end ] && ! kill -0 "$pid" 2>/dev/null && return 0
  shot && read -r first last <<<"$(slider_columns probe.xwd)" && [ -n "$last" ] || return 1
  if [ "$1" = end ]; then seen probe.xwd "$lit" $((last - 5)) $((last - 2)) 9 9; else seen probe.xwd "$lit" $((first + 2)) $((first + 5)) 9 9; fi
}

# drag_slider <start|end> [may_end]: presses on the slider's middle once it
# lights up under the pointer, moves past its start or end once it shows held,
# and lets go once the grab stands there; then waits for the slider at rest, a
# frame after the one that sought. The overlay reads the pointer's place when a
# frame starts, not with each event: moving before the press showed would press
# beside the slider. With may_end the program may end once the grab is there.
drag_slider() {
  local first last middle
  shot
  read -r first last <<<"$(slider_columns probe.xwd)"
  [ -n "$last" ] || stop "no slider on the bar"
  middle=$(((first + last) / 2))
  point "$middle" 9
  wait_until "the highlight on the slider" slider_is "$frame_hovered"
  xdotool mousedown 1
  wait_until "the slider held" slider_is "$frame_held"
  if [ "$1" = end ]; then xdotool mousemove_relative -- $((last + 100 - middle)) 0; else xdotool mousemove_relative -- $((first - 100 - middle)) 0; fi
  wait_until "the slider's grab at its $1" grab_at "$1" "${2:-}"
  xdotool mouseup 1
  [ "${2:-}" = may_end ] || wait_until "the slider let go" slider_is "$frame_rest"
}

# seek_back_if_late: drags the slider to its start when its grab is past the
# middle, keeping a long track's music time far from the demo's end.
seek_back_if_late() {
  local first last grab
  shot
  read -r first last <<<"$(slider_columns probe.xwd)"
  grab=$(grab_column probe.xwd)
  [ -n "$grab" ] || stop "no grab on the slider"
  [ "$grab" -le $(((first + last) / 2)) ] || drag_slider start
}
