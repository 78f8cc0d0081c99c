/*
 * Checks the pre-built resources' headers against the model's counts and the device's limits.
 * Headers that do not match the counts give an "out of date" error. Misaligned mesh data gives a
 * "damaged" error, and device limits give a "cannot be shown" or "cannot be drawn" error. Each
 * error wraps a cause that carries the numbers. check_mesh_resource returns the index format, and
 * its range checks are what check_mesh_contents relies on to read inside the unpacked data.
 */
#include "model/resource_checks.hpp"

#include "frame_data.h"
#include "mesh_data.h"

#include <algorithm>
#include <bit>
#include <string>

namespace {

// The outer message names the key; the cause carries the numbers.
Error out_of_date(std::string_view key, std::string cause) {
  return Error("Resource " + std::string(key) + " does not match its model: the resources are out of date",
               Error(std::move(cause)));
}

std::string str(uint64_t value) { return std::to_string(value); }

}  // namespace

Result<IndexFormat> check_mesh_resource(std::string_view key, const MeshHeader& header,
                                        const PrimitiveCounts& counts) {
  const IndexFormat format = index_format_from_u32(header.index_format);
  const uint64_t size = header.unpacked_size;
  const uint32_t flags = attribute_flags(header);
  // The product is 64-bit so it cannot wrap; for example, 1000 vertices of a 32-byte stride need
  // 32000 bytes.
  const uint64_t vertex_end = uint64_t{counts.vertex_count} * mesh_data::vertex_stride(flags);
  if (vertex_end > size) {
    return out_of_date(key, str(counts.vertex_count) + " vertices need " + str(vertex_end) +
                                " bytes of vertex data but the mesh data is " + str(size) + " bytes");
  }
  const uint64_t width = index_size(format);
  // The product is already 64-bit because width is. For example, 300 u16 indices at offset 32000
  // end at 32600.
  const uint64_t index_end = uint64_t{header.index_offset} + counts.index_count * width;
  if (index_end > size) {
    return out_of_date(key, str(counts.index_count) + " indices of " + str(width) + " bytes at offset " +
                                str(header.index_offset) + " do not fit the " + str(size) + " bytes of mesh data");
  }
  // Counts the meshlet data in u32 words: the descriptor and bounds words of each meshlet, plus
  // four references per aux count. The result is multiplied by 4 below to get bytes.
  const uint64_t meshlet_words =
      uint64_t{header.meshlet_count} * (MESHLET_DESCRIPTOR_WORDS + MESHLET_BOUNDS_WORDS) + 4ull * header.meshlet_aux_count;
  const uint64_t meshlet_end = uint64_t{header.meshlet_offset} + 4 * meshlet_words;
  if (meshlet_end > size) {
    return out_of_date(key, "meshlet data of " + str(header.meshlet_count) + " meshlets and " +
                                str(header.meshlet_aux_count) + " vertex reference groups at offset " +
                                str(header.meshlet_offset) + " does not fit the " + str(size) + " bytes of mesh data");
  }
  // The index binding and the acceleration-structure build read indices at
  // multiples of their width, the mesh shader reads the meshlet data in
  // 4-byte words; a GPU may drop the low address bits of a misaligned read.
  // The index buffer is bound even for a draw of no indices; meshlet data that
  // no meshlet reads may sit anywhere.
  const auto misaligned = [&](std::string what, uint64_t offset, uint64_t alignment) {
    return Error("Resource " + std::string(key) + " is damaged: its mesh data is misaligned",
                 Error(what + " starts at byte " + str(offset) + ", which is not a multiple of " + str(alignment)));
  };
  if (header.index_offset % width != 0) {
    return misaligned("the " + str(8 * width) + "-bit index data", header.index_offset, width);
  }
  if (header.meshlet_count > 0 && header.meshlet_offset % 4 != 0) {
    return misaligned("the meshlet data", header.meshlet_offset, 4);
  }
  return format;
}

Result<void> check_texture_resource(std::string_view key, const TextureHeader& header) {
  // This is tested first because a 0x8 texture would pass the mip-count test, since its larger
  // extent still gives 4 levels.
  if (header.width == 0 || header.height == 0) {
    return out_of_date(key, "a texture of " + str(header.width) + "x" + str(header.height) + " texels has no texels");
  }
  const uint32_t largest = std::max(header.width, header.height);
  // bit_width gives the length of the full mip chain: a 300x200 texture has bit_width(300) = 9
  // levels, from 300 down to 1.
  const uint32_t extent_levels = largest == 0 ? 0 : std::bit_width(largest);
  if (header.mip_count == 0 || header.mip_count > kMaxMipLevels || header.mip_count > extent_levels) {
    return out_of_date(key, "a " + str(header.width) + "x" + str(header.height) + " texture with " +
                                str(header.mip_count) + " mip levels; it can have 1 to " +
                                str(std::min(extent_levels, kMaxMipLevels)));
  }
  const std::optional<TexelBlock> block = texel_block(header.format);
  // A format value without a known block counts as out of date.
  if (!block) return out_of_date(key, "texture format " + str(header.format) + " is not a Vulkan format");
  // Depth, stencil and Y'CbCr formats are refused as not being colour textures, rather than as out
  // of date.
  if (block->kind != TexelKind::Color) {
    const char* holds = block->kind == TexelKind::DepthStencil ? " holds depth or stencil values"
                                                               : " is sampled only through a Y'CbCr conversion";
    return Error("Resource " + std::string(key) + " is not a colour texture",
                 Error("texture format " + str(header.format) + holds));
  }
  for (uint32_t m = 0; m < header.mip_count; ++m) {
    // Each level halves with a floor of 1; level 3 of a 300x200 texture is 37x25.
    const uint32_t width = std::max(1u, header.width >> m);
    const uint32_t height = std::max(1u, header.height >> m);
    // A level must start on a whole texel block, for example at a multiple of 16 for a 16-byte
    // block.
    if (header.mips[m].offset % block->bytes != 0) {
      return out_of_date(key, "mip level " + str(m) + " at offset " + str(header.mips[m].offset) +
                                  " does not start on a texel block of " + str(block->bytes) + " bytes");
    }
    // The end is computed in 64 bits so that offset plus level size cannot wrap.
    const uint64_t end = uint64_t{header.mips[m].offset} + level_size(*block, width, height);
    if (end > header.unpacked_size) {
      return out_of_date(key, "mip level " + str(m) + " (" + str(width) + "x" + str(height) + ") at offset " +
                                  str(header.mips[m].offset) + " ends at byte " + str(end) + " but the texture data is " +
                                  str(header.unpacked_size) + " bytes");
    }
  }
  return {};
}

Result<void> check_texture_support(std::string_view key, const TextureHeader& header,
                                   const TextureFormatSupport& support) {
  // Built once, and shared as the outer message by every refusal below.
  const std::string refused = "Resource " + std::string(key) + " cannot be shown on this device";
  if (!support.sampled_filtered_and_copied) {
    return Error(refused, Error("the device cannot copy into, sample and filter images of texture format " +
                                str(header.format)));
  }
  // Only the top level is compared, since the smaller levels fit whenever it does.
  if (header.width > support.max_width || header.height > support.max_height) {
    return Error(refused, Error("a texture of " + str(header.width) + "x" + str(header.height) +
                                " texels is larger than the device's largest image of format " +
                                str(header.format) + ", " + str(support.max_width) + "x" +
                                str(support.max_height)));
  }
  if (header.mip_count > support.max_mip_levels) {
    return Error(refused, Error("a texture of " + str(header.mip_count) + " mip levels has more than the device's " +
                                str(support.max_mip_levels)));
  }
  return {};
}

Result<void> check_mesh_dispatch(std::string_view key, uint32_t meshlet_count, const MeshDispatchLimits& limits) {
  // With no meshlets there is no mesh-shader work to fit. Otherwise split_mesh_dispatch must
  // succeed for this count under the device's limits.
  if (meshlet_count == 0 || split_mesh_dispatch(meshlet_count, 1, limits)) return {};
  return Error("Resource " + std::string(key) + " cannot be drawn on this device",
               Error("its " + str(meshlet_count) + " meshlets need mesh-shader work groups, and the device's limits (" +
                     str(limits.max_count[0]) + " x " + str(limits.max_count[1]) + " x " + str(limits.max_count[2]) +
                     ", " + str(limits.max_total) + " in all) let none through"));
}

Result<void> check_used_image_positions(const std::vector<bool>& images_used) {
  // Positions are reported from 1. A used image may sit at positions 0 to 4094, shown as images 1
  // to 4095, while unused images may lie past that.
  constexpr size_t kTextureElements = 4096;
  for (size_t p = 0; p < images_used.size(); ++p) {
    if (images_used[p] && p + 1 >= kTextureElements) {
      return Error("The model uses image " + str(p + 1) + " of " + str(images_used.size()) +
                   ", but the texture set holds images 1 to " + str(kTextureElements - 1));
    }
  }
  return {};
}

Result<void> check_primitive_materials(const ModelCounts& counts) {
  // With no materials, material 0 is still accepted, as if the model had one.
  const uint64_t materials = std::max<uint64_t>(counts.material_count, 1);
  for (size_t i = 0; i < counts.meshes.size(); ++i) {
    for (size_t j = 0; j < counts.meshes[i].size(); ++j) {
      const uint32_t material = counts.meshes[i][j].material;
      // A material is also bounded by MATERIAL_LIMIT, the range a draw can name, even when the
      // model has more materials.
      if (material >= materials || material >= MATERIAL_LIMIT) {
        return Error("Primitive " + str(j + 1) + " of mesh " + str(i + 1) + " uses material " + str(material) +
                     ", but the model has " + str(materials) + " materials, and a draw names materials 0 to " +
                     str(MATERIAL_LIMIT - 1));
      }
    }
  }
  return {};
}

Result<void> check_material_resource(std::string_view key, const MaterialInfo& material,
                                     const std::vector<bool>& images_used) {
  for (size_t k = 0; k < material.slots.size(); ++k) {
    const MaterialSlot& slot = material.slots[k];
    // Colour slots are not checked further; only image slots name an image.
    if (slot.kind == kMaterialSlotColor) continue;
    if (slot.kind != kMaterialSlotImage) {
      return out_of_date(key, "slot " + str(k) + " has the unknown kind " + str(slot.kind));
    }
    // slot.value is an image position, and an image the conversion left out is refused just like
    // one past the end.
    if (slot.value >= images_used.size() || !images_used[slot.value]) {
      return out_of_date(key, "slot " + str(k) + " names image " + str(slot.value) + ", which the model does not use");
    }
  }
  return {};
}
