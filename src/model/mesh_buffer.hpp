#pragma once

#include "assets/resource_formats.hpp"

#include <cstdint>
#include <span>

// What a primitive's GPU buffer holds: the unpacked mesh data from byte 0,
// unchanged, and for 8-bit indices a 16-bit copy of them behind it, from the
// next multiple of 4. The draws, the index binding and the acceleration
// structure build read the indices at `index_offset` in `index_format`, so no
// path meets 8-bit indices, which the build cannot take and the index binding
// takes only with a device feature.
struct MeshBufferLayout {
  uint64_t size = 0;  // bytes of the buffer, and of its staging region
  uint64_t index_offset = 0;
  IndexFormat index_format = IndexFormat::U16;
};

// For a header that passed check_mesh_resource and the conversion's index count.
MeshBufferLayout mesh_buffer_layout(const MeshHeader& header, uint32_t index_count);

// Writes each of `narrow`'s bytes as one little-endian u16 into `wide`, which
// holds 2 bytes per index.
void widen_indices(std::span<const uint8_t> narrow, std::span<uint8_t> wide);
