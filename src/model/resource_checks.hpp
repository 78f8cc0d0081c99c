#pragma once

#include "assets/model_counts.hpp"
#include "assets/resource_formats.hpp"
#include "assets/texel_blocks.hpp"
#include "common/result.hpp"
#include "renderer/mesh_dispatch.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The counts come from the conversion and the data from the resources; these
// checks make sure the draws, copies and builds that use both stay inside the
// data, so a stale or foreign resource is refused at load instead of read past
// on the GPU. Each error names the resource key.

// The vertex streams, the indices at index_offset and the meshlet data must lie
// within unpacked_size; the indices must start on a multiple of their width
// and the meshlet data on a multiple of 4, as the GPU reads them. An index
// format above 2 stops the program ("Invalid index fomrat").
Result<IndexFormat> check_mesh_resource(std::string_view key, const MeshHeader& header,
                                        const PrimitiveCounts& counts);

// A width and a height of at least 1, 1 to 14 levels, no more than the extent
// allows, a Vulkan colour format (the device decides later whether it can
// sample it), and every level inside unpacked_size, starting on a whole texel
// block.
Result<void> check_texture_resource(std::string_view key, const TextureHeader& header);

// What the device offers for 2D images of one format with optimal tiling, used
// as transfer destinations and sampled images.
struct TextureFormatSupport {
  bool sampled_filtered_and_copied = false;  // sampled, linearly filtered, and copied into
  uint32_t max_width = 0;                     // the image format limits cut to the device's 2D limit
  uint32_t max_height = 0;
  uint32_t max_mip_levels = 0;
};

// A texture that passed check_texture_resource, against what the device
// offers for its format: "Resource {key} cannot be shown on this device" and
// the cause.
Result<void> check_texture_support(std::string_view key, const TextureHeader& header,
                                   const TextureFormatSupport& support);

// On the mesh-shader path, a primitive with meshlets whose draw the device's
// limits let through in some split: "Resource {key} cannot be drawn on this
// device" and the cause. The frame splits every other draw to fit.
Result<void> check_mesh_dispatch(std::string_view key, uint32_t meshlet_count, const MeshDispatchLimits& limits);

// Slot kinds 0 or 1, and every image slot naming an image the model uses.
Result<void> check_material_resource(std::string_view key, const MaterialInfo& material,
                                     const std::vector<bool>& images_used);

// Every primitive's material must be one of the model's materials (the
// default one when it has none) and one a draw can name, below 4096.
Result<void> check_primitive_materials(const ModelCounts& counts);

// The texture binding holds 4096 elements and element 0 is the font atlas, so
// a used image must lie at position 4095 or below (counted from 1).
Result<void> check_used_image_positions(const std::vector<bool>& images_used);
