#!/usr/bin/env bash
# A generated model with two meshes sharing one texture, then a second one
# without materials loaded over it, then one whose resources are out of date:
# the first model's objects are gone, nothing leaks, the stale resources are
# refused, and so are damaged and swapped parts; under the validation layer, with and without ray tracing. The stale
# model given to the player itself stops it with the same error.
#   model_swap.sh <tessary> <run folder> <model_swap_check> <bake_model> [--allow-raytracing]
source "$(dirname "$0")/common.sh" "$@"
swap_check=$3
baker=$4
shift 4
mkdir res
ln -s "$run_dir"/res/* res/

"$here/with_vulkan" "$swap_check" "$baker" "$@" >out.txt 2>err.txt
status=$?
cat out.txt err.txt
[ $status -eq 0 ] || fail "the swap check ended with $status"
grep -q "Leaked GPU allocation" err.txt && fail "leaked GPU allocations"
steps=$(grep -E '^(Load Model|Convert (Scene|Mesh|Texture|Material)) ' out.txt | cut -d' ' -f1-3 | tr ' ' _ | tr '\n' ' ')
expected="Load_Model_shared.gltf Convert_Scene_shared.gltf Convert_Mesh_shared.gltf:[Mesh Convert_Mesh_shared.gltf:[Mesh"
expected+=" Convert_Texture_shared.gltf:[Texture Convert_Material_shared.gltf:[Material Convert_Material_shared.gltf:[Material"
expected+=" Load_Model_plain.gltf Convert_Scene_plain.gltf Convert_Mesh_plain.gltf:[Mesh Convert_Mesh_plain.gltf:[Mesh"
expected+=" Load_Model_stale.gltf Convert_Scene_stale.gltf"
expected+=" Load_Model_plain.gltf Convert_Scene_plain.gltf Convert_Mesh_plain.gltf:[Mesh Convert_Mesh_plain.gltf:[Mesh"
expected+=" Load_Model_shared.gltf Convert_Scene_shared.gltf Convert_Mesh_shared.gltf:[Mesh Convert_Mesh_shared.gltf:[Mesh"
expected+=" Convert_Texture_shared.gltf:[Texture Convert_Material_shared.gltf:[Material"
expected+=" Load_Model_plain.gltf Convert_Scene_plain.gltf "
[ "$steps" = "$expected" ] || fail "timing lines: $steps"
grep -qE '^Convert Texture shared\.gltf:\[Texture 1/1\] [0-9]+us$' out.txt || fail "no line for the shared texture"

# The player given the stale model stops with the load error and its causes.
write_demo_toml Stale
timeout 60 "$here/with_vulkan" "$tessary" stale.gltf >out.txt 2>err.txt
status=$?
[ $status -eq 1 ] || fail "the player with a stale model ended with $status"
grep -q "^Failed to load model stale.gltf: Resource stale.gltf was baked from another model or by another version of the player: bake the model again$" err.txt ||
  { fail "the player did not show the refusal"; cat out.txt err.txt; }
finish
