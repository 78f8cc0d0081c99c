#!/usr/bin/env bash
# Each subsystem includes only itself and the ones below it; an include that
# runs upward ties a lower layer to a higher one. Lists every such include and
# fails if there is one.
#   tests/include_layers.sh <source dir>
set -euo pipefail
cd "$1"

layers='
common: common
timeline: common timeline
audio_device: common audio_device
assets: common assets
scene: common timeline assets scene
renderer: common timeline audio_device assets scene renderer
model: common timeline audio_device assets scene renderer model
main: common timeline audio_device assets scene renderer model main
'

status=0
for dir in src/*/; do
  layer=$(basename "$dir")
  grep -q "^$layer:" <<<"$layers" || { echo "src/$layer: a folder with no place in the layers"; status=1; }
done
grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_0-9]+/' src | awk -v layers="$layers" '
  BEGIN {
    n = split(layers, lines, "\n")
    for (i = 1; i <= n; ++i) {
      if (split(lines[i], parts, ":") < 2) continue
      m = split(parts[2], names, " ")
      for (j = 1; j <= m; ++j) allowed[parts[1] "/" names[j]] = 1
    }
  }
  {
    split($0, path, "/")
    match($0, /#[[:space:]]*include[[:space:]]*"[a-z_0-9]+\//)
    target = substr($0, RSTART, RLENGTH - 1)
    sub(/.*"/, "", target)
    if (!((path[2] "/" target) in allowed)) {
      print $0 ": src/" path[2] " may not include src/" target
      bad = 1
    }
  }
  END { exit bad }' || status=1
exit $status
