#include "model/upload_layout.hpp"

#include "common/fatal.hpp"

#include <algorithm>
#include <string>

namespace {

uint64_t align4(uint64_t value) { return (value + 3) & ~uint64_t{3}; }

VkImageMemoryBarrier2 image_barrier(VkImage image, const TextureHeader& header) {
  VkImageMemoryBarrier2 barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
  barrier.srcQueueFamilyIndex = 0;
  barrier.dstQueueFamilyIndex = 0;
  barrier.image = image;
  barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, header.mip_count, 0, 1};
  return barrier;
}

}  // namespace

UploadLayout upload_layout(std::span<const uint64_t> mesh_sizes, std::span<const uint64_t> texture_sizes) {
  UploadLayout layout;
  uint64_t offset = 0;
  for (uint64_t size : mesh_sizes) {
    layout.meshes.push_back({offset, size});
    offset += align4(size);
  }
  for (uint64_t size : texture_sizes) {
    layout.textures.push_back({offset, size});
    offset += align4(size);
  }
  layout.staging_size = offset;
  return layout;
}

std::vector<VkBufferImageCopy> mip_copy_regions(const TextureHeader& header, UploadRegion region) {
  if (header.mip_count > kMaxMipLevels) {
    fatal("Texture mip count " + std::to_string(header.mip_count) + " is above " + std::to_string(kMaxMipLevels));
  }
  std::vector<VkBufferImageCopy> regions;
  regions.reserve(header.mip_count);
  for (uint32_t m = 0; m < header.mip_count; ++m) {
    VkBufferImageCopy copy{};
    copy.bufferOffset = region.offset + uint64_t{header.mips[m].offset};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, m, 0, 1};
    copy.imageExtent = {std::max(1u, header.width >> m), std::max(1u, header.height >> m), 1};
    regions.push_back(copy);
  }
  return regions;
}

std::vector<VkImageMemoryBarrier2> image_barriers_to_transfer(std::span<const GpuImage> images,
                                                              std::span<const TextureHeader> headers) {
  std::vector<VkImageMemoryBarrier2> barriers;
  barriers.reserve(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    VkImageMemoryBarrier2 barrier = image_barrier(images[i].image, headers[i]);
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_NONE;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_TRANSFER_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barriers.push_back(barrier);
  }
  return barriers;
}

std::vector<VkImageMemoryBarrier2> image_barriers_to_shader_read(std::span<const GpuImage> images,
                                                                 std::span<const TextureHeader> headers) {
  std::vector<VkImageMemoryBarrier2> barriers;
  barriers.reserve(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    VkImageMemoryBarrier2 barrier = image_barrier(images[i].image, headers[i]);
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_TRANSFER_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_SHADER_SAMPLED_READ_BIT;
    barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    barriers.push_back(barrier);
  }
  return barriers;
}
