/*
 * Lays out a primitive's GPU buffer, putting a 16-bit copy of any 8-bit indices behind the mesh
 * data, and fills that copy.
 */
#include "model/mesh_buffer.hpp"

#include "common/fatal.hpp"

MeshBufferLayout mesh_buffer_layout(const MeshHeader& header, uint32_t index_count) {
  const IndexFormat format = index_format_from_u32(header.index_format);
  if (format != IndexFormat::U8) return {header.unpacked_size, header.index_offset, format};
  // Rounds up to a multiple of 4: an unpacked_size of 13 gives 16, and 10 indices then make a
  // 36-byte buffer.
  const uint64_t widened_offset = (uint64_t{header.unpacked_size} + 3) & ~uint64_t{3};
  return {widened_offset + 2ull * index_count, widened_offset, IndexFormat::U16};
}

void widen_indices(std::span<const uint8_t> narrow, std::span<uint8_t> wide) {
  if (wide.size() != 2 * narrow.size()) fatal("widen_indices: 2 bytes per index");
  for (size_t i = 0; i < narrow.size(); ++i) {
    wide[2 * i] = narrow[i];
    wide[2 * i + 1] = 0;
  }
}
