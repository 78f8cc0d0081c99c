# Sourced by the end-to-end scripts: arguments, a scratch folder, failure
# counting and a small demo.toml.
#   source common.sh "$@"    (tessary, run folder, extra arguments)
set -uo pipefail
tessary=$1
run_dir=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
finish() {
  [ $failures -eq 0 ] && echo "all checks passed"
  exit $((failures > 0))
}

# write_demo_toml <name> [channel]: a demo of the sample scene (copied here
# with its files, res/ aside) whose track is missing.
write_demo_toml() {
  local file
  for file in "$run_dir"/*; do
    case ${file##*/} in demo.toml | track.ogg | res) ;; *) cp -r "$file" . ;; esac
  done
  cat >demo.toml <<TOML
[demo]
name = "$1"
group = "Crew"
party = "Party"
track = "missing.ogg"
scene = "scene.gltf"

[[channels]]
name = "${2:-camera_fade}"
keys = [{ time = 0, value = "1.0" }]

[[shots]]
name = "CameraA"
time = 0.0
TOML
}

# Standard output without the model loader's timing lines, whose times vary.
without_load_times() { grep -vE '^(Load Model|Convert (Scene|Mesh|Texture|Material)) ' "$1"; }

# The window helpers, also for the scripts that run under with_vulkan:
#   "$here/with_vulkan" bash -c 'source "$E2E_DIR/window.sh"; ...'
export E2E_DIR=$here
source "$here/window.sh"
