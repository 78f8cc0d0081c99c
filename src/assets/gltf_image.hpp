#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "assets/gltf_model.hpp"
#include "assets/material_info.hpp"

// One image as the decoder delivered it: channels stored next to each other,
// rows one after another.
struct DecodedImage {
  std::span<const uint8_t> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 0;
  uint32_t bits_per_channel = 0;
};

// RGBA8 pixels of an 8-bit image of 1 to 4 channels: grey becomes (g, g, g,
// 255), grey and alpha (g, g, g, a), RGB (r, g, b, 0). Any other layout stops
// the program with
// "Unsupported GLTF image format". The caller sets the usage.
TextureImage convert_image_rgba8(const DecodedImage& image);

// The usage of each of image_count images: the first material slot (in
// material order, then slot order) that names an image decides it (slot + 1);
// an image no slot names keeps kImageUnconverted.
std::vector<uint8_t> image_usages(size_t image_count, std::span<const MaterialInfo> materials);

// One TextureImage per decoded image, converted when image_usages gives it a
// usage; a metallic-roughness image gets its blue channel copied into red.
// Images no slot names stay unconverted.
std::vector<TextureImage> convert_images(std::span<const DecodedImage> decoded, std::span<const MaterialInfo> materials);
