#pragma once

#include "assets/gltf_model.hpp"
#include "common/result.hpp"

// What optimize_mesh needs of its input: a triangle list (index count a
// multiple of 3) whose indices are below the number of positions, and
// attribute lists exactly as long as the positions.
Result<void> check_mesh_primitive(const MeshPrimitive& primitive);

// Merges vertices that are equal in every present attribute, drops vertices no
// index references, and reorders for the vertex cache, overdraw (threshold
// 1.05) and vertex fetch. The input must pass check_mesh_primitive; the
// program stops otherwise. Which optional lists are present does not change.
MeshPrimitive optimize_mesh(const MeshPrimitive& primitive);

// The vertex count optimize_mesh gives the primitive (its vertices that an
// index references, equal ones counted once), without the reordering passes.
// The input must pass check_mesh_primitive.
size_t unique_vertex_count(const MeshPrimitive& primitive);
