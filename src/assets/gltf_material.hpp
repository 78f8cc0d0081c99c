#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "assets/gltf_document.hpp"
#include "assets/material_info.hpp"

// What one material slot holds: an image index (kMaterialSlotImage) or a
// packed colour (kMaterialSlotColor).
struct MaterialSlotSource {
  uint64_t kind = kMaterialSlotColor;
  uint32_t value = 0;
};

// Packs red, green, blue and alpha into bits 0-7, 8-15, 16-23 and 24-31:
// each channel times 255, clamped to 0..255 (NaN gives 0), truncated.
MaterialSlotSource pack_color_rgba8(const std::array<float, 4>& color);

MaterialSlotSource material_texture_value(uint32_t image);

// One MaterialInfo per glTF material: base colour, metallic-roughness and
// normal slots, each naming its texture's source image, or else the factors
// packed as a colour. A texture without a source image counts as no texture.
std::vector<MaterialInfo> convert_materials(const tinygltf::Model& document);

// glTF's default material, for a model that has none: base colour 1,
// metallic 1, roughness 1, no normal texture.
MaterialInfo gltf_default_material();
