/*
 * Tests `mesh_buffer_layout`, which sizes the GPU buffer for a mesh and places its indices, and
 * `widen_indices`, which copies 8-bit indices into 16-bit ones.
 */
#include "model/mesh_buffer.hpp"

#include <gtest/gtest.h>

#include <vector>

TEST(MeshBufferLayout, EightBitIndicesGetA16BitCopyBehindTheMeshData) {
  struct Case {
    uint32_t index_format;
    uint32_t unpacked_size;
    uint32_t index_count;
    MeshBufferLayout expected;
  };
  // 16- and 32-bit indices keep the header's offset of 240 and the unpacked size. For 8-bit ones
  // (format 0) the size rounds up, 365 and 367 both giving 368, and the 16-bit copy goes there
  // with 2 bytes per index. In the last row the sums go past 32 bits: 0xFFFFFFFF rounds up to 2^32
  // and its indices add 0x1FFFFFFFE bytes.
  const Case cases[] = {
      {1, 368, 12, {368, 240, IndexFormat::U16}},
      {2, 368, 12, {368, 240, IndexFormat::U32}},
      {0, 368, 12, {368 + 24, 368, IndexFormat::U16}},
      {0, 365, 3, {368 + 6, 368, IndexFormat::U16}},
      {0, 367, 0, {368, 368, IndexFormat::U16}},
      {0, 0xFFFFFFFFu, 0xFFFFFFFFu, {0x100000000ull + 0x1FFFFFFFEull, 0x100000000ull, IndexFormat::U16}},
  };
  for (const Case& c : cases) {
    MeshHeader header{};
    header.index_format = c.index_format;
    header.index_offset = 240;
    header.unpacked_size = c.unpacked_size;
    const MeshBufferLayout layout = mesh_buffer_layout(header, c.index_count);
    EXPECT_EQ(layout.size, c.expected.size) << c.index_format << ", " << c.unpacked_size;
    EXPECT_EQ(layout.index_offset, c.expected.index_offset) << c.index_format << ", " << c.unpacked_size;
    EXPECT_EQ(layout.index_format, c.expected.index_format) << c.index_format << ", " << c.unpacked_size;
  }
}

TEST(MeshBufferLayout, WideningKeepsEveryIndexValue) {
  const std::vector<uint8_t> narrow = {0, 1, 127, 128, 255};
  std::vector<uint8_t> wide(10, 0xAA);
  // Each byte becomes a little-endian pair of the value and 0, overwriting all of wide; a
  // destination that is not 2 bytes per index, here 9 bytes, ends the process with that message.
  widen_indices(narrow, wide);
  EXPECT_EQ(wide, (std::vector<uint8_t>{0, 0, 1, 0, 127, 0, 128, 0, 255, 0}));
  EXPECT_DEATH(widen_indices(narrow, std::span<uint8_t>(wide).first(9)), "2 bytes per index");
}
