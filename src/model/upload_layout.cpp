/*
 * Plans the staging buffer that a model's mesh and texture data pass through, and builds the
 * copies and layout barriers for the texture images. upload_layout assigns each payload its
 * offset; mip_copy_regions turns a texture header and its region into one copy per level; the two
 * barrier builders bracket those copies, moving every level of each image from undefined to
 * transfer destination, then to shader read for fragment and compute sampling. images and headers
 * are paired by index.
 */
#include "model/upload_layout.hpp"

#include "common/fatal.hpp"
#include "renderer/barrier_list.hpp"
#include "renderer/image_barrier.hpp"

#include <algorithm>
#include <numeric>
#include <string>

namespace {

// Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8.
uint64_t align4(uint64_t value) { return (value + 3) & ~uint64_t{3}; }

// The stages and accesses come from the list's scope.
VkImageMemoryBarrier2 all_levels_barrier(VkImage image, const TextureHeader& header, VkImageLayout old_layout,
                                         VkImageLayout new_layout) {
  VkImageMemoryBarrier2 barrier = image_barrier(image, VK_IMAGE_ASPECT_COLOR_BIT, VK_PIPELINE_STAGE_2_NONE,
                                                VK_ACCESS_2_NONE, VK_PIPELINE_STAGE_2_NONE, VK_ACCESS_2_NONE,
                                                old_layout, new_layout);
  // Setting levelCount to mip_count lets one barrier per image cover its mip levels.
  barrier.subresourceRange.levelCount = header.mip_count;
  return barrier;
}

constexpr BarrierScope kBeforeCopies{VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT, VK_ACCESS_2_NONE,
                                     VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT};
// After the copies, the written levels become visible to sampled reads in fragment and compute
// shaders.
constexpr BarrierScope kAfterCopies{VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                                    VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT,
                                    VK_ACCESS_2_SHADER_SAMPLED_READ_BIT};

}  // namespace

UploadLayout upload_layout(std::span<const uint64_t> mesh_sizes, std::span<const uint64_t> texture_sizes,
                           std::span<const uint32_t> texture_block_bytes) {
  // A mismatch between the two lengths stops the program.
  if (texture_block_bytes.size() != texture_sizes.size()) fatal("upload_layout: one texel block size per texture");
  UploadLayout layout;
  uint64_t offset = 0;
  for (uint64_t size : mesh_sizes) {
    layout.meshes.push_back({offset, size});
    // A region keeps its exact size while the next offset moves past it rounded up to 4.
    offset += align4(size);
  }
  for (size_t t = 0; t < texture_sizes.size(); ++t) {
    // A block size of 0 is treated as 1. Example: at offset 20, 8-byte blocks give alignment 8 and
    // the region starts at 24; 6-byte blocks give lcm 12, so 24 again; 1-byte blocks give 4, so
    // 20.
    const uint64_t alignment = std::lcm(uint64_t{4}, uint64_t{std::max(texture_block_bytes[t], 1u)});
    offset = (offset + alignment - 1) / alignment * alignment;
    layout.textures.push_back({offset, texture_sizes[t]});
    offset += align4(texture_sizes[t]);
  }
  // The size runs to the end of the last region rounded up to 4.
  layout.staging_size = offset;
  return layout;
}

std::vector<VkBufferImageCopy> mip_copy_regions(const TextureHeader& header, UploadRegion region) {
  // Guards the header.mips reads below from going past its entries.
  if (header.mip_count > kMaxMipLevels) {
    fatal("Texture mip count " + std::to_string(header.mip_count) + " is above " + std::to_string(kMaxMipLevels));
  }
  std::vector<VkBufferImageCopy> regions;
  regions.reserve(header.mip_count);
  for (uint32_t m = 0; m < header.mip_count; ++m) {
    VkBufferImageCopy copy{};
    // Mip offsets in the header are relative to the texture's own staging region.
    copy.bufferOffset = region.offset + uint64_t{header.mips[m].offset};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, m, 0, 1};
    // Each level halves the extent, never below 1: width 10 at level 3 gives 1, at level 4 gives
    // 0, clamped to 1.
    copy.imageExtent = {std::max(1u, header.width >> m), std::max(1u, header.height >> m), 1};
    regions.push_back(copy);
  }
  return regions;
}

std::vector<VkImageMemoryBarrier2> image_barriers_to_transfer(std::span<const GpuImage> images,
                                                              std::span<const TextureHeader> headers) {
  // headers[i] must describe images[i] so the barrier covers that image's levels.
  return barrier_list(images.size(), kBeforeCopies, [&](size_t i) {
    return all_levels_barrier(images[i].image, headers[i], VK_IMAGE_LAYOUT_UNDEFINED,
                              VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  });
}

std::vector<VkImageMemoryBarrier2> image_barriers_to_shader_read(std::span<const GpuImage> images,
                                                                 std::span<const TextureHeader> headers) {
  return barrier_list(images.size(), kAfterCopies, [&](size_t i) {
    return all_levels_barrier(images[i].image, headers[i], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  });
}
