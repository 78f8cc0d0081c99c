#include "assets/gltf_image.hpp"

#include <cstring>

#include "common/fatal.hpp"

TextureImage convert_image_rgba8(const DecodedImage& image) {
  size_t pixel_count = 0;
  size_t expected = 0;
  if (image.bits_per_channel != 8 || image.channels < 1 || image.channels > 4 ||
      __builtin_mul_overflow(size_t{image.width}, size_t{image.height}, &pixel_count) ||
      __builtin_mul_overflow(pixel_count, size_t{image.channels}, &expected) || image.pixels.size() != expected)
    fatal("Unsupported GLTF image format");

  TextureImage out;
  out.width = image.width;
  out.height = image.height;
  if (image.channels == 4) {
    out.pixels.assign(image.pixels.begin(), image.pixels.end());
    return out;
  }
  out.pixels.assign(pixel_count * 4, 0);
  for (size_t p = 0; p < pixel_count; ++p)
    std::memcpy(&out.pixels[p * 4], &image.pixels[p * image.channels], image.channels);
  return out;
}

std::vector<TextureImage> convert_images(std::span<const DecodedImage> decoded, std::span<const MaterialInfo> materials) {
  std::vector<TextureImage> images(decoded.size());
  for (const MaterialInfo& material : materials) {
    for (size_t s = 0; s < material.slots.size(); ++s) {
      const MaterialSlot& slot = material.slots[s];
      if (slot.kind != kMaterialSlotImage) continue;
      TextureImage& image = images.at(slot.value);
      if (!image_unconverted(image)) continue;
      image = convert_image_rgba8(decoded[slot.value]);
      if (s == 1) {
        for (size_t p = 0; p + 3 < image.pixels.size(); p += 4) image.pixels[p] = image.pixels[p + 2];
      }
      image.usage = static_cast<uint8_t>(s + 1);
    }
  }
  return images;
}
