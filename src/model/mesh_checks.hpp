#pragma once

#include "assets/resource_formats.hpp"
#include "common/result.hpp"

#include <cstdint>
#include <span>
#include <string_view>

// The unpacked mesh data of one primitive, checked as the draws, the mesh
// shader and the acceleration-structure build will read it: every index names
// one of the primitive's `vertex_count` vertices; every meshlet has at most 64
// vertices and 124 triangles, its vertex references and triangle corners lie
// inside the meshlet data, each reference names a vertex of the primitive and
// each corner one of the meshlet's vertices. `unpacked` is the whole
// unpacked_size of the primitive, and the header has passed
// check_mesh_resource, so the index and meshlet ranges lie inside it. The
// error names the resource key and the first fault. Reads each byte once and
// writes nothing: it runs over the upload memory right after unpacking.
Result<void> check_mesh_contents(std::string_view key, std::span<const uint8_t> unpacked, const MeshHeader& header,
                                 uint32_t vertex_count, uint32_t index_count);
