#pragma once

#include "assets/model_counts.hpp"
#include "assets/resource_formats.hpp"
#include "common/result.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The counts come from the conversion and the data from the resources; these
// checks make sure the draws, copies and builds that use both stay inside the
// data, so a stale or foreign resource is refused at load instead of read past
// on the GPU. Each error names the resource key.

// The vertex streams, the indices at index_offset and the meshlet data must lie
// within unpacked_size. Index format 0 (8-bit) is refused; a value above 2
// stops the program ("Invalid index fomrat").
Result<IndexFormat> check_mesh_resource(std::string_view key, const MeshHeader& header,
                                        const PrimitiveCounts& counts);

// 1 to 14 levels, no more than the extent allows, a format whose level sizes
// are known, and every level inside unpacked_size.
Result<void> check_texture_resource(std::string_view key, const TextureHeader& header);

// Slot kinds 0 or 1, and every image slot naming an image the model uses.
Result<void> check_material_resource(std::string_view key, const MaterialInfo& material,
                                     const std::vector<bool>& images_used);

// The texture binding holds 4096 elements and element 0 is the font atlas, so
// a used image must lie at position 4095 or below (counted from 1).
Result<void> check_used_image_positions(const std::vector<bool>& images_used);

// Bytes of one level of a texture of `format` (a VkFormat); none for formats
// whose texel size is not known here.
std::optional<uint64_t> texture_level_size(uint32_t format, uint32_t width, uint32_t height);
