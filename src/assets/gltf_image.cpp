/*
 * Converts decoded glTF images to RGBA8 textures, but only the images some material slot uses.
 * image_usages scans the materials to give each image the usage of the first slot that names it.
 * convert_images then runs convert_image_rgba8 on each used image and adjusts metallic-roughness
 * pixels.
 */
#include "assets/gltf_image.hpp"

#include <cstring>

#include "common/fatal.hpp"

TextureImage convert_image_rgba8(const DecodedImage& image) {
  size_t pixel_count = 0;
  size_t expected = 0;
  // Checks that the pixel buffer has exactly width × height × channels bytes, with wrap-safe
  // multiplies. This lets the loops below index it without further checks.
  if (image.bits_per_channel != 8 || image.channels < 1 || image.channels > 4 ||
      __builtin_mul_overflow(size_t{image.width}, size_t{image.height}, &pixel_count) ||
      __builtin_mul_overflow(pixel_count, size_t{image.channels}, &expected) || image.pixels.size() != expected)
    fatal("Unsupported GLTF image format");

  TextureImage out;
  out.width = image.width;
  out.height = image.height;
  // Four-channel images are already RGBA8 and are copied whole.
  if (image.channels == 4) {
    out.pixels.assign(image.pixels.begin(), image.pixels.end());
    return out;
  }
  out.pixels.assign(pixel_count * 4, 0);
  uint8_t* rgba = out.pixels.data();
  const uint8_t* source = image.pixels.data();
  switch (image.channels) {
    case 1:  // grey: (g, g, g, opaque)
      for (size_t p = 0; p < pixel_count; ++p) {
        rgba[p * 4] = rgba[p * 4 + 1] = rgba[p * 4 + 2] = source[p];
        rgba[p * 4 + 3] = 255;
      }
      break;
    case 2:  // grey and alpha: (g, g, g, a)
      for (size_t p = 0; p < pixel_count; ++p) {
        rgba[p * 4] = rgba[p * 4 + 1] = rgba[p * 4 + 2] = source[p * 2];
        rgba[p * 4 + 3] = source[p * 2 + 1];
      }
      break;
    default:
      // Three-channel pixels keep their RGB bytes; the fourth byte is left from the zero fill
      // above.
      for (size_t p = 0; p < pixel_count; ++p) std::memcpy(&rgba[p * 4], &source[p * 3], 3);
      break;
  }
  return out;
}

std::vector<uint8_t> image_usages(size_t image_count, std::span<const MaterialInfo> materials) {
  std::vector<uint8_t> usages(image_count, kImageUnconverted);
  for (const MaterialInfo& material : materials) {
    for (size_t s = 0; s < material.slots.size(); ++s) {
      const MaterialSlot& slot = material.slots[s];
      if (slot.kind != kMaterialSlotImage) continue;
      // usages.at throws if a slot names an image index of image_count or more.
      uint8_t& usage = usages.at(slot.value);
      // Only the first slot to reach an image sets its usage. The stored value is the slot index +
      // 1, so 0 can keep meaning unconverted.
      if (usage == kImageUnconverted) usage = static_cast<uint8_t>(s + 1);
    }
  }
  return usages;
}

std::vector<TextureImage> convert_images(std::span<const DecodedImage> decoded, std::span<const MaterialInfo> materials) {
  const std::vector<uint8_t> usages = image_usages(decoded.size(), materials);
  std::vector<TextureImage> images(decoded.size());
  for (size_t i = 0; i < images.size(); ++i) {
    if (usages[i] == kImageUnconverted) continue;
    images[i] = convert_image_rgba8(decoded[i]);
    if (usages[i] == kImageMetallicRoughness) {
      std::vector<uint8_t>& pixels = images[i].pixels;
      // Copies blue into red, so the red channel carries the metallic value stored in blue.
      for (size_t p = 0; p + 3 < pixels.size(); p += 4) pixels[p] = pixels[p + 2];
    }
    images[i].usage = usages[i];
  }
  return images;
}
