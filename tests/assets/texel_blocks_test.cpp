/*
 * Checks the format table behind texel_block, texel_block_bytes and texture_level_size. The first
 * test walks the raw table for rising, disjoint rows, then probes whole runs of Vulkan format
 * values and some values outside them. The second test compares the block size, footprint and kind
 * of chosen formats against fixed expectations. The third test checks that a level's byte size
 * counts partial blocks as whole ones.
 */
#include "assets/texel_blocks.hpp"

#include <gtest/gtest.h>
#include <vulkan/vulkan_core.h>

#include <utility>

TEST(TexelBlocks, TheTableRisesWithoutOverlapsAndKnowsEveryFormat) {
  const auto table = texel_block_table();
  // Each row covers first..last inclusive, so a row may hold a single format when first equals
  // last. Each row must also start above where the previous one ended, which keeps the rows in
  // rising order with no format in two rows.
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_LE(table[i].first, table[i].last) << "row " << i;
    if (i > 0) {
      EXPECT_LT(table[i - 1].last, table[i].first) << "row " << i;
    }
    const TexelBlock block = table[i].block;
    EXPECT_GE(block.width, 1u);
    EXPECT_GE(block.height, 1u);
    // YCbCr rows are exempt because a multi-plane format has no single block size and reports 0
    // bytes, as the two-plane case in the next test expects.
    if (block.kind != TexelKind::YCbCr) {
      EXPECT_GE(block.bytes, 1u) << "row " << i;
    }
  }
  // The core formats, then each extension's run of formats.
  const std::pair<uint32_t, uint32_t> runs[] = {
      {VK_FORMAT_R4G4_UNORM_PACK8, VK_FORMAT_ASTC_12x12_SRGB_BLOCK},
      {VK_FORMAT_G8B8G8R8_422_UNORM, VK_FORMAT_B16G16R16G16_422_UNORM + 5},
      {VK_FORMAT_G8_B8R8_2PLANE_444_UNORM, VK_FORMAT_G16_B16R16_2PLANE_444_UNORM},
      {VK_FORMAT_A4R4G4B4_UNORM_PACK16, VK_FORMAT_A4B4G4R4_UNORM_PACK16},
      {VK_FORMAT_ASTC_4x4_SFLOAT_BLOCK, VK_FORMAT_ASTC_12x12_SFLOAT_BLOCK},
      {VK_FORMAT_PVRTC1_2BPP_UNORM_BLOCK_IMG, VK_FORMAT_PVRTC2_4BPP_SRGB_BLOCK_IMG},
      {VK_FORMAT_R16G16_S10_5_NV, VK_FORMAT_R16G16_S10_5_NV},
      {1000470000, 1000470001},  // A1B5G5R5_UNORM_PACK16, A8_UNORM
  };
  for (const auto& [first, last] : runs) {
    // Both ends of a run are included, so the loop also probes the boundary formats.
    for (uint32_t format = first; format <= last; ++format) EXPECT_TRUE(texel_block(format)) << format;
  }
  // Values that fall in no run, including 0 and the largest positive 32-bit value, must give an
  // empty optional.
  for (uint32_t stray : {0u, 185u, 1000156034u, 1000066014u, 1000054008u, 0x7FFFFFFFu}) {
    EXPECT_FALSE(texel_block(stray)) << stray;
  }
}

// Depth and stencil sizes add up, so D32_SFLOAT_S8_UINT is 4 + 1 = 5 bytes. Packed 4:2:2 formats
// cover two texels across, so their block is 2x1. The PVRTC1 2bpp block is 8x4 texels in 8 bytes.
TEST(TexelBlocks, BlocksMatchTheFormatCompatibilityClasses) {
  struct Case {
    uint32_t format;
    uint32_t bytes, width, height;
    TexelKind kind;
  };
  const Case cases[] = {
      {VK_FORMAT_R4G4_UNORM_PACK8, 1, 1, 1, TexelKind::Color},
      {VK_FORMAT_R5G6B5_UNORM_PACK16, 2, 1, 1, TexelKind::Color},
      {VK_FORMAT_A1R5G5B5_UNORM_PACK16, 2, 1, 1, TexelKind::Color},
      {VK_FORMAT_R8_SRGB, 1, 1, 1, TexelKind::Color},
      {VK_FORMAT_B8G8R8_UNORM, 3, 1, 1, TexelKind::Color},
      {VK_FORMAT_A8B8G8R8_SRGB_PACK32, 4, 1, 1, TexelKind::Color},
      {VK_FORMAT_A2B10G10R10_SINT_PACK32, 4, 1, 1, TexelKind::Color},
      {VK_FORMAT_R16G16B16_SFLOAT, 6, 1, 1, TexelKind::Color},
      {VK_FORMAT_R16G16B16A16_SFLOAT, 8, 1, 1, TexelKind::Color},
      {VK_FORMAT_R32G32B32_SFLOAT, 12, 1, 1, TexelKind::Color},
      {VK_FORMAT_R64G64B64_SFLOAT, 24, 1, 1, TexelKind::Color},
      {VK_FORMAT_R64G64B64A64_UINT, 32, 1, 1, TexelKind::Color},
      {VK_FORMAT_E5B9G9R9_UFLOAT_PACK32, 4, 1, 1, TexelKind::Color},
      {VK_FORMAT_D16_UNORM, 2, 1, 1, TexelKind::DepthStencil},
      {VK_FORMAT_X8_D24_UNORM_PACK32, 4, 1, 1, TexelKind::DepthStencil},
      {VK_FORMAT_D32_SFLOAT_S8_UINT, 5, 1, 1, TexelKind::DepthStencil},
      {VK_FORMAT_BC1_RGB_SRGB_BLOCK, 8, 4, 4, TexelKind::Color},
      {VK_FORMAT_BC3_UNORM_BLOCK, 16, 4, 4, TexelKind::Color},
      {VK_FORMAT_BC4_SNORM_BLOCK, 8, 4, 4, TexelKind::Color},
      {VK_FORMAT_BC6H_SFLOAT_BLOCK, 16, 4, 4, TexelKind::Color},
      {VK_FORMAT_ETC2_R8G8B8A1_SRGB_BLOCK, 8, 4, 4, TexelKind::Color},
      {VK_FORMAT_ETC2_R8G8B8A8_UNORM_BLOCK, 16, 4, 4, TexelKind::Color},
      {VK_FORMAT_EAC_R11_SNORM_BLOCK, 8, 4, 4, TexelKind::Color},
      {VK_FORMAT_EAC_R11G11_UNORM_BLOCK, 16, 4, 4, TexelKind::Color},
      {VK_FORMAT_ASTC_5x4_SRGB_BLOCK, 16, 5, 4, TexelKind::Color},
      {VK_FORMAT_ASTC_10x8_UNORM_BLOCK, 16, 10, 8, TexelKind::Color},
      {VK_FORMAT_ASTC_12x10_SRGB_BLOCK, 16, 12, 10, TexelKind::Color},
      {VK_FORMAT_ASTC_8x6_SFLOAT_BLOCK, 16, 8, 6, TexelKind::Color},
      {VK_FORMAT_PVRTC1_2BPP_SRGB_BLOCK_IMG, 8, 8, 4, TexelKind::Color},
      {VK_FORMAT_PVRTC2_4BPP_UNORM_BLOCK_IMG, 8, 4, 4, TexelKind::Color},
      {VK_FORMAT_R10X6G10X6_UNORM_2PACK16, 4, 1, 1, TexelKind::Color},
      {VK_FORMAT_R12X4_UNORM_PACK16, 2, 1, 1, TexelKind::Color},
      {VK_FORMAT_R10X6G10X6B10X6A10X6_UNORM_4PACK16, 8, 1, 1, TexelKind::YCbCr},
      {VK_FORMAT_B8G8R8G8_422_UNORM, 4, 2, 1, TexelKind::YCbCr},
      {VK_FORMAT_G16B16G16R16_422_UNORM, 8, 2, 1, TexelKind::YCbCr},
      {VK_FORMAT_G12X4_B12X4R12X4_2PLANE_422_UNORM_3PACK16, 0, 1, 1, TexelKind::YCbCr},
      {VK_FORMAT_A4B4G4R4_UNORM_PACK16, 2, 1, 1, TexelKind::Color},
      {VK_FORMAT_R16G16_S10_5_NV, 4, 1, 1, TexelKind::Color},
      {1000470001, 1, 1, 1, TexelKind::Color},  // A8_UNORM
  };
  for (const Case& c : cases) {
    const std::optional<TexelBlock> block = texel_block(c.format);
    ASSERT_TRUE(block) << c.format;
    EXPECT_EQ(block->bytes, c.bytes) << c.format;
    EXPECT_EQ(block->width, c.width) << c.format;
    EXPECT_EQ(block->height, c.height) << c.format;
    EXPECT_EQ(block->kind, c.kind) << c.format;
    // texel_block_bytes must agree with the block's byte count, including 0 for the two-plane
    // YCbCr format.
    EXPECT_EQ(texel_block_bytes(c.format), c.bytes) << c.format;
  }
}

// Each dimension is rounded up to whole blocks before multiplying by the block's bytes. For ASTC
// 12x10 at 13x11, that is 2 by 2 blocks of 16 bytes, so 64 bytes. A 1x1 level still takes one
// 16-byte block. For PVRTC1 2bpp at 9x4, that is 2 by 1 blocks of 8 bytes, so 16 bytes.
TEST(TexelBlocks, ALevelTakesWholeBlocks) {
  struct Case {
    uint32_t format, width, height;
    uint64_t bytes;
  };
  const Case cases[] = {
      {VK_FORMAT_R5G6B5_UNORM_PACK16, 3, 3, 18},
      {VK_FORMAT_R8G8B8A8_SRGB, 3, 3, 36},
      {VK_FORMAT_BC7_SRGB_BLOCK, 5, 1, 32},
      {VK_FORMAT_ASTC_12x10_UNORM_BLOCK, 13, 11, 64},
      {VK_FORMAT_ASTC_12x10_UNORM_BLOCK, 1, 1, 16},
      {VK_FORMAT_PVRTC1_2BPP_UNORM_BLOCK_IMG, 9, 4, 16},
      {VK_FORMAT_R32G32B32_SFLOAT, 65536, 65536, 65536ull * 65536 * 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(texture_level_size(c.format, c.width, c.height), c.bytes) << c.format << " " << c.width << "x" << c.height;
  }
  // A format missing from the table has no size, not a size of zero.
  EXPECT_FALSE(texture_level_size(0, 4, 4));
}
