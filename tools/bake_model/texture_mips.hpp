#pragma once

#include <cstdint>
#include <vector>

#include "assets/gltf_model.hpp"
#include "assets/resource_formats.hpp"
#include "common/result.hpp"

// A converted RGBA8 image as a full mip chain (up to 14 levels), each level a
// 2 x 2 box filter of the one above (in linear light for sRGB colour), levels
// tightly packed one after another.
struct BakedTexture {
  TextureHeader header;
  std::vector<uint8_t> texels;
};

// Base-colour images are sRGB, every other use is linear (UNORM).
Result<BakedTexture> bake_texture(const TextureImage& image);

uint32_t mip_level_count(uint32_t width, uint32_t height);
