#!/usr/bin/env bash
# A baked model whose resources are edited and resealed as a stranger could:
# each is refused with its key and cause, or loads, and the validation layer
# stays silent throughout. The player given the texture too wide for the
# device stops with status 1 and that message.
#   crafted_resources.sh <tessary> <run folder> <crafted_resources_check> <bake_model>
source "$(dirname "$0")/common.sh" "$@"
check_program=$3
baker=$4
mkdir res
ln -s "$run_dir"/res/* res/

"$here/with_vulkan" "$check_program" "$baker" >out.txt 2>err.txt
status=$?
cat out.txt err.txt
[ $status -eq 0 ] || fail "the crafted-resource check ended with $status"
grep -q "Leaked GPU allocation" err.txt && fail "leaked GPU allocations"

write_demo_toml Crafted
timeout 60 "$here/with_vulkan" "$tessary" crafted.gltf >out.txt 2>err.txt
status=$?
[ $status -eq 1 ] || fail "the player with a texture too wide for the device ended with $status"
grep -q "^Failed to load model crafted.gltf: Resource crafted.gltf:\[Texture 1/1\] cannot be shown on this device" err.txt ||
  { fail "the player did not show the refusal"; cat out.txt err.txt; }
finish
