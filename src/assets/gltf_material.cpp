/*
 * Turns glTF materials into MaterialInfo records of three slots: base colour, metallic-roughness
 * and normal. Each slot holds either the source image of its texture or a constant packed into 32
 * bits by pack_color_rgba8. convert_material builds every slot through slot(), which asks
 * texture_image for an image index and falls back to packing the given factors. The default
 * material runs the same path on a fresh model and material.
 */
#include "assets/gltf_material.hpp"

#include <tiny_gltf.h>

#include <cmath>
#include <optional>

namespace {

// Example: 0.5 gives 127.5, truncated to 127. 2.0 clamps to 255. -0.1 and NaN give 0.
uint32_t pack_channel(float channel) {
  float x = channel * 255.0f;
  if (std::isnan(x) || x < 0.0f) return 0;
  if (x > 255.0f) return 255;
  return static_cast<uint32_t>(x);
}

// References were checked at import: a texture index names a texture and a
// source names an image.
std::optional<uint32_t> texture_image(const tinygltf::Model& document, int texture) {
  // A negative index means the slot has no texture.
  if (texture < 0) return std::nullopt;
  int source = document.textures[texture].source;
  if (source < 0) return std::nullopt;
  return static_cast<uint32_t>(source);
}

MaterialSlot slot(uint64_t usage, const tinygltf::Model& document, int texture, const std::array<float, 4>& color) {
  std::optional<uint32_t> image = texture_image(document, texture);
  MaterialSlotSource source = image ? material_texture_value(*image) : pack_color_rgba8(color);
  return MaterialSlot{usage, source.kind, source.value, 0};
}

float single(double value) { return static_cast<float>(value); }

}  // namespace

MaterialSlotSource pack_color_rgba8(const std::array<float, 4>& color) {
  uint32_t packed = pack_channel(color[0]) | pack_channel(color[1]) << 8 | pack_channel(color[2]) << 16 |
                    pack_channel(color[3]) << 24;
  return {kMaterialSlotColor, packed};
}

MaterialSlotSource material_texture_value(uint32_t image) { return {kMaterialSlotImage, image}; }

namespace {

MaterialInfo convert_material(const tinygltf::Model& document, const tinygltf::Material& material) {
  const tinygltf::PbrMetallicRoughness& pbr = material.pbrMetallicRoughness;
  // tinygltf refuses a baseColorFactor that does not have four numbers.
  std::array<float, 4> base_color{1, 1, 1, 1};
  // A channel the factor lacks keeps 1.
  for (size_t c = 0; c < 4 && c < pbr.baseColorFactor.size(); ++c) base_color[c] = single(pbr.baseColorFactor[c]);
  // Without a texture, metallic goes to red and roughness to green. Example: factors 1 and 0.5
  // pack to 0x00007FFF.
  std::array<float, 4> metallic_roughness{single(pbr.metallicFactor), single(pbr.roughnessFactor), 0, 0};
  // Usages 0, 1 and 2 fix the slot order. An untextured normal slot packs 0,0,1,0, which is
  // 0x00FF0000.
  return MaterialInfo{{
      slot(0, document, pbr.baseColorTexture.index, base_color),
      slot(1, document, pbr.metallicRoughnessTexture.index, metallic_roughness),
      slot(2, document, material.normalTexture.index, {0, 0, 1, 0}),
  }};
}

}  // namespace

std::vector<MaterialInfo> convert_materials(const tinygltf::Model& document) {
  std::vector<MaterialInfo> materials;
  materials.reserve(document.materials.size());
  for (const tinygltf::Material& material : document.materials) materials.push_back(convert_material(document, material));
  return materials;
}

// A fresh Material's texture indices are negative, so texture_image returns before indexing the
// empty model's textures.
MaterialInfo gltf_default_material() { return convert_material(tinygltf::Model{}, tinygltf::Material{}); }
