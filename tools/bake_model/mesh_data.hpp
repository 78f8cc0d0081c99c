#pragma once

#include <cstdint>
#include <vector>

#include "assets/gltf_model.hpp"
#include "assets/resource_formats.hpp"
#include "common/result.hpp"

// A primitive's unpacked mesh data in the layout of shaders/mesh_data.h, with
// the header fields that describe it (compressed_size is set by the writer).
struct BakedMesh {
  MeshHeader header;
  std::vector<uint8_t> data;
};

// Positions, the present optional attributes, 16-bit indices when every index
// fits (32-bit otherwise, never 8-bit), then the meshlets. A primitive that is
// not a valid triangle list over its own vertices is an error.
Result<BakedMesh> bake_mesh_data(const MeshPrimitive& primitive);
