#pragma once

#include "assets/resource_formats.hpp"
#include "renderer/gpu_allocator.hpp"

#include <cstdint>
#include <span>
#include <vector>

// Where one unpacked payload lies in the staging buffer.
struct UploadRegion {
  uint64_t offset = 0;  // a multiple of 4, and of a texture's texel block bytes
  uint64_t size = 0;    // a texture's unpacked_size; a primitive's buffer size (mesh_buffer_layout)
};

// The staging buffer holds the mesh data first, in primitive order, then the
// texture data, in image order. Each mesh region starts at the next multiple
// of 4; each texture region at the next multiple of both 4 and the bytes of
// its format's texel block, where a copy into an image must start.
struct UploadLayout {
  std::vector<UploadRegion> meshes;
  std::vector<UploadRegion> textures;
  uint64_t staging_size = 0;
};

UploadLayout upload_layout(std::span<const uint64_t> mesh_sizes, std::span<const uint64_t> texture_sizes,
                           std::span<const uint32_t> texture_block_bytes);

// One copy per mip level, in level order, from the texture's staging region.
// A mip_count above the header's 14 entries stops the program.
std::vector<VkBufferImageCopy> mip_copy_regions(const TextureHeader& header, UploadRegion region);

// Undefined to transfer destination before the copies, and transfer
// destination to shader read after them: one barrier per image, all its levels.
std::vector<VkImageMemoryBarrier2> image_barriers_to_transfer(std::span<const GpuImage> images,
                                                              std::span<const TextureHeader> headers);
std::vector<VkImageMemoryBarrier2> image_barriers_to_shader_read(std::span<const GpuImage> images,
                                                                 std::span<const TextureHeader> headers);
