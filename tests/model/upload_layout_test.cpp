/*
 * Checks how one staging upload is planned. upload_layout places the mesh byte ranges first, then
 * the texture ranges, with each start rounded up, and reports the total staging size.
 * mip_copy_regions turns a texture header and its staging region into one buffer-to-image copy per
 * level. The two barrier builders move each image into the transfer destination layout and then
 * out to shader reads.
 */
#include "model/upload_layout.hpp"

#include <gtest/gtest.h>

namespace {

// Builds a header whose mip_count is the number of offsets given and whose levels take those
// offsets in order; every other field stays zeroed.
TextureHeader texture(uint32_t width, uint32_t height, std::initializer_list<uint32_t> offsets) {
  TextureHeader header{};
  header.width = width;
  header.height = height;
  header.mip_count = static_cast<uint32_t>(offsets.size());
  uint32_t m = 0;
  for (uint32_t offset : offsets) header.mips[m++].offset = offset;
  return header;
}

}  // namespace

TEST(UploadLayout, MeshesThenTexturesEachAtTheNextMultipleOfFour) {
  const uint64_t meshes[] = {10, 7};
  const uint64_t textures[] = {5};
  const uint32_t blocks[] = {4};
  // Mesh 0 fills bytes 0..9, so mesh 1 starts at 12 and ends at 18; the texture starts at 20 and
  // ends at 24, and the staging size 25 is rounded up to 28.
  const UploadLayout layout = upload_layout(meshes, textures, blocks);
  ASSERT_EQ(layout.meshes.size(), 2u);
  EXPECT_EQ(layout.meshes[0].offset, 0u);
  EXPECT_EQ(layout.meshes[0].size, 10u);
  EXPECT_EQ(layout.meshes[1].offset, 12u);
  EXPECT_EQ(layout.meshes[1].size, 7u);
  ASSERT_EQ(layout.textures.size(), 1u);
  EXPECT_EQ(layout.textures[0].offset, 20u);
  EXPECT_EQ(layout.textures[0].size, 5u);
  EXPECT_EQ(layout.staging_size, 28u);
}

TEST(UploadLayout, EachTextureStartsOnAWholeTexelBlock) {
  // After a mesh of 1,044 bytes the next multiple of 4 would do for RGBA8 only.
  struct Case {
    uint32_t block_bytes;
    uint64_t offset;
  };
  // The first texture lands on the smallest offset at or after 1044 that is a multiple of both 4
  // and the block size: 1048 for 8-byte blocks, 1056 for 16, and 1044 itself for 1, 2, 4 and 12,
  // since 1044 is 87 × 12.
  const Case cases[] = {{1, 1044}, {2, 1044}, {4, 1044}, {8, 1048}, {12, 1044}, {16, 1056}};
  for (const Case& c : cases) {
    const uint64_t meshes[] = {1041};
    const uint64_t textures[] = {96, 32};
    const uint32_t blocks[] = {c.block_bytes, 16};
    const UploadLayout layout = upload_layout(meshes, textures, blocks);
    EXPECT_EQ(layout.textures[0].offset, c.offset) << c.block_bytes << "-byte blocks";
    // The second texture follows the first's 96 bytes on a 16-byte boundary, and its 32 bytes end
    // the staging buffer.
    EXPECT_EQ(layout.textures[1].offset % 16, 0u);
    EXPECT_GE(layout.textures[1].offset, c.offset + 96);
    EXPECT_EQ(layout.staging_size, layout.textures[1].offset + 32);
  }
  // A 12-byte block (three 32-bit channels) needs a multiple of 12 as well as of 4.
  const uint64_t odd_mesh[] = {4};
  const uint64_t one_texture[] = {12};
  const uint32_t twelve[] = {12};
  EXPECT_EQ(upload_layout(odd_mesh, one_texture, twelve).textures[0].offset, 12u);
}

TEST(UploadLayout, NothingToUploadGivesAnEmptyStagingBuffer) {
  const uint64_t empty[] = {0};
  EXPECT_EQ(upload_layout({}, {}, {}).staging_size, 0u);
  // A single mesh of zero bytes takes no room either.
  EXPECT_EQ(upload_layout(empty, {}, {}).staging_size, 0u);
}

TEST(MipCopyRegions, OneRegionPerLevelFromTheTexturesStagingRegion) {
  // Each level's buffer offset is the region's start plus that level's offset in the header, e.g.
  // 64 + 240000 = 240064, and each extent halves the level above.
  const auto regions = mip_copy_regions(texture(300, 200, {0, 240000, 300000}), {64, 400000});
  ASSERT_EQ(regions.size(), 3u);
  const uint64_t offsets[] = {64, 240064, 300064};
  const VkExtent3D extents[] = {{300, 200, 1}, {150, 100, 1}, {75, 50, 1}};
  for (uint32_t m = 0; m < 3; ++m) {
    EXPECT_EQ(regions[m].bufferOffset, offsets[m]);
    // Zero row length and image height make the copy treat the texels as tightly packed by the
    // image extent.
    EXPECT_EQ(regions[m].bufferRowLength, 0u);
    EXPECT_EQ(regions[m].bufferImageHeight, 0u);
    EXPECT_EQ(regions[m].imageSubresource.mipLevel, m);
    EXPECT_EQ(regions[m].imageSubresource.layerCount, 1u);
    EXPECT_EQ(regions[m].imageExtent.width, extents[m].width);
    EXPECT_EQ(regions[m].imageExtent.height, extents[m].height);
    EXPECT_EQ(regions[m].imageExtent.depth, 1u);
  }
}

TEST(MipCopyRegions, LevelExtentsNeverDropBelowOne) {
  // Height 2 reaches 1 at level 1 and then stays there while the width keeps halving from 8 down
  // to 1.
  const auto regions = mip_copy_regions(texture(8, 2, {0, 64, 72, 76}), {0, 80});
  ASSERT_EQ(regions.size(), 4u);
  const uint32_t widths[] = {8, 4, 2, 1};
  const uint32_t heights[] = {2, 1, 1, 1};
  for (int m = 0; m < 4; ++m) {
    EXPECT_EQ(regions[m].imageExtent.width, widths[m]);
    EXPECT_EQ(regions[m].imageExtent.height, heights[m]);
  }
}

TEST(ImageBarriers, CoverEveryLevelAndMoveThroughTheTransferLayout) {
  std::vector<GpuImage> images(2);
  images[0].image = reinterpret_cast<VkImage>(uintptr_t{0x10});
  images[1].image = reinterpret_cast<VkImage>(uintptr_t{0x20});
  const TextureHeader headers[] = {texture(4, 4, {0, 64, 80}), texture(2, 2, {0})};
  // One barrier per image, each covering as many levels as its header counts: three for the first
  // image, one for the second.
  const auto to_transfer = image_barriers_to_transfer(images, headers);
  const auto to_read = image_barriers_to_shader_read(images, headers);
  ASSERT_EQ(to_transfer.size(), 2u);
  ASSERT_EQ(to_read.size(), 2u);
  EXPECT_EQ(to_transfer[0].image, images[0].image);
  EXPECT_EQ(to_transfer[0].subresourceRange.levelCount, 3u);
  EXPECT_EQ(to_transfer[1].subresourceRange.levelCount, 1u);
  EXPECT_EQ(to_transfer[1].oldLayout, VK_IMAGE_LAYOUT_UNDEFINED);
  EXPECT_EQ(to_transfer[1].newLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  EXPECT_EQ(to_read[0].oldLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  EXPECT_EQ(to_read[0].newLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  EXPECT_EQ(to_read[0].dstStageMask, VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT);
  EXPECT_EQ(to_read[1].subresourceRange.levelCount, 1u);
}
