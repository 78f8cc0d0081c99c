/*
 * Turns an RGBA8 image into a tightly packed mip chain. bake_texture checks that the pixel buffer
 * is a whole image, picks sRGB for base-colour images and UNORM otherwise, and records each
 * level's offset and size in the header before allocating. It then copies level 0 and derives each
 * further level from the level just written, using a 2 x 2 box filter. For sRGB colour channels,
 * downsample decodes through a byte-to-linear table, averages, and re-encodes.
 */
#include "texture_mips.hpp"

#include <vulkan/vulkan_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <bit>
#include <cstring>
#include <string>

namespace {

// A non-owning view of a level already written into the output buffer.
struct Level {
  uint32_t width;
  uint32_t height;
  const uint8_t* texels;
};

double srgb_to_linear(double encoded) {
  return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

// Clamps to [0, 1] before scaling, so out-of-range linear values saturate at 0 or 255 instead of
// wrapping.
uint8_t linear_to_srgb_byte(double linear) {
  const double encoded = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return static_cast<uint8_t>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255));
}

const std::array<double, 256>& srgb_decode_table() {
  // Built once on first use. Each of the 256 byte values maps to its linear value, so decoding
  // inside the texel loop is a lookup rather than a pow call.
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (size_t i = 0; i < t.size(); ++i) t[i] = srgb_to_linear(i / 255.0);
    return t;
  }();
  return table;
}

// Each destination texel averages the 2 x 2 source texels under it; at an odd
// edge the last row or column is used twice. Averages round to the nearest
// byte. sRGB colour is averaged in linear light (averaging the encoded values
// would darken every level); alpha is linear either way.
void downsample(const Level& source, uint32_t width, uint32_t height, bool srgb, uint8_t* out) {
  const std::array<double, 256>& decode = srgb_decode_table();
  for (uint32_t y = 0; y < height; ++y) {
    // Clamping repeats the last row at an odd edge: with a source height of 5 and y = 2, both y0
    // and y1 are 4.
    const uint32_t y0 = std::min(2 * y, source.height - 1);
    const uint32_t y1 = std::min(2 * y + 1, source.height - 1);
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t x0 = std::min(2 * x, source.width - 1);
      const uint32_t x1 = std::min(2 * x + 1, source.width - 1);
      for (uint32_t c = 0; c < 4; ++c) {
        const auto at = [&](uint32_t sx, uint32_t sy) { return source.texels[(size_t{sy} * source.width + sx) * 4 + c]; };
        uint8_t& texel = out[(size_t{y} * width + x) * 4 + c];
        if (srgb && c < 3) {
          texel = linear_to_srgb_byte((decode[at(x0, y0)] + decode[at(x1, y0)] + decode[at(x0, y1)] + decode[at(x1, y1)]) / 4);
        } else {
          const uint32_t sum = uint32_t{at(x0, y0)} + at(x1, y0) + at(x0, y1) + at(x1, y1);
          // Adding 2 rounds halves up: a sum of 6 gives 8 / 4 = 2.
          texel = static_cast<uint8_t>((sum + 2) / 4);
        }
      }
    }
  }
}

}  // namespace

uint32_t mip_level_count(uint32_t width, uint32_t height) {
  // bit_width of the longer side counts the levels down to 1 pixel. A side of 1024 gives 11
  // levels, and a side of 1000 gives 10 (1000, 500, ..., 3, 1).
  const uint32_t full_chain = static_cast<uint32_t>(std::bit_width(std::max(width, height)));
  return std::min(full_chain, kMaxMipLevels);
}

Result<BakedTexture> bake_texture(const TextureImage& image) {
  const uint64_t level0_size = uint64_t{image.width} * image.height * 4;
  // Rejects zero sizes and any buffer that is not exactly width * height * 4 bytes. The 64-bit
  // product avoids overflow.
  if (image.width == 0 || image.height == 0 || image.pixels.size() != level0_size) {
    return Error("image of " + std::to_string(image.width) + "x" + std::to_string(image.height) + " with " +
                 std::to_string(image.pixels.size()) + " bytes is not a whole RGBA8 image");
  }
  BakedTexture baked{};
  TextureHeader& header = baked.header;
  header.width = image.width;
  header.height = image.height;
  header.format = image.usage == kImageBaseColor ? VK_FORMAT_R8G8B8A8_SRGB : VK_FORMAT_R8G8B8A8_UNORM;
  header.mip_count = mip_level_count(image.width, image.height);

  uint64_t total = 0;
  for (uint32_t m = 0; m < header.mip_count; ++m) {
    // Each side halves but never drops below 1, so an 8 x 2 image has a level 2 of 2 x 1.
    const uint64_t size = uint64_t{std::max(1u, image.width >> m)} * std::max(1u, image.height >> m) * 4;
    // Checked before the u32 casts, so every stored offset and size is exact.
    if (total + size > 0xFFFFFFFFull) return Error("texel data does not fit 32-bit offsets");
    header.mips[m] = {static_cast<uint32_t>(total), static_cast<uint32_t>(size)};
    total += size;
  }
  baked.texels.resize(total);
  std::memcpy(baked.texels.data(), image.pixels.data(), level0_size);
  Level above{image.width, image.height, baked.texels.data()};
  for (uint32_t m = 1; m < header.mip_count; ++m) {
    const uint32_t width = std::max(1u, image.width >> m);
    const uint32_t height = std::max(1u, image.height >> m);
    uint8_t* out = baked.texels.data() + header.mips[m].offset;
    // Each level filters the previous level, not level 0, so one pass reads four texels per output
    // texel.
    downsample(above, width, height, header.format == VK_FORMAT_R8G8B8A8_SRGB, out);
    above = {width, height, out};
  }
  return baked;
}
