#!/usr/bin/env bash
# Start-up: command-line errors and demo.toml errors before any window exists,
# then the window titled from the demo, which Escape closes.
source "$(dirname "$0")/common.sh" "$@"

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

expect 1 err.txt "invalid digit found in string" -- "$tessary" --device-index x
expect 1 err.txt "" -- "$tessary" --device-index ""
expect 0 out.txt "Model to load" -- "$tessary" --help
expect 0 out.txt "0.1.0" -- "$tessary" --version

# No demo.toml: the command line is still checked first, then the file is missing.
expect 1 err.txt "Error: " -- "$tessary"
printf '[demo\n' >demo.toml
expect 1 err.txt "Error: TOML parse error at line 1" -- "$tessary"
# Error texts quote the file: a NUL byte there, or in a key, is printed like
# any other byte, and the lines after it follow.
printf 'x = "a\0b"\n' >demo.toml
expect 1 err.txt "" -- "$tessary"
grep -aqx '  |       ^' err.txt || fail "no caret line after a NUL byte: $(cat -A err.txt)"
grep -aqx 'Error while parsing string: .*' err.txt || fail "no message after a NUL byte: $(cat -A err.txt)"
printf '"\\u0000" = 1\n"\\u0000" = 2\n' >demo.toml
expect 1 err.txt "" -- "$tessary"
grep -aqx 'duplicate key `.` in document root' err.txt || fail "duplicate NUL key cut short: $(cat -A err.txt)"
[ "$(tail -c 1 err.txt | od -An -tx1)" = " 0a" ] || fail "the error text does not end in a line feed"
# A key nested some hundred thousand levels deep is refused before it is read.
{ printf 'a.%.0s' $(seq 99999); echo 'a = 1'; } >demo.toml
expect 1 err.txt "Error: key nested more than 128 levels deep at line 1, column 1" -- "$tessary"
write_demo_toml Intro other_channel
"$tessary" >out.txt 2>err.txt
[ $? -eq 1 ] || fail "a demo without camera_fade did not exit 1"
[ "$(cat err.txt)" = "Error: Channel not found" ] || fail "unexpected error text: $(cat err.txt)"

# A valid demo: the window carries the title; Escape ends the run with 0.
write_demo_toml Intro
ln -s "$run_dir/res" res
"$here/with_vulkan" bash -c '
  source "$E2E_DIR/window.sh"
  "$1" >run_out.txt 2>run_err.txt &
  pid=$!
  window=$(wait_for_window "^Intro - Crew \(Party\)$" $pid)
  [ -n "$window" ] || { echo "no window titled Intro - Crew (Party)"; kill $pid; exit 2; }
  xdotool key --window "$window" Escape
  wait_for_exit $pid
' _ "$tessary"
status=$?
[ $status -eq 0 ] || { fail "the windowed run ended with $status"; cat run_out.txt run_err.txt 2>/dev/null; }
finish
