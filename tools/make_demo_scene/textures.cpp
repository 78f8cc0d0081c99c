/*
 * Paints three 256 x 256 RGB images in memory and saves them with stb_image_write: a two-tone
 * checkerboard, a wooden crate face and a normal map of round bumps. Rgb holds the packed pixels
 * and turns colour floats into bytes. hash_noise adds repeatable grain, so every run writes the
 * same pixels. Any failed save throws, and the images after it are not written.
 */
#include "textures.hpp"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kSize = 256;

struct Rgb {
  // Rows of kSize pixels at three bytes each, top row first.
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kSize * kSize * 3);
  void set(int x, int y, float r, float g, float b) {
    uint8_t* p = &pixels[(y * kSize + x) * 3];
    // Clamps to [0, 1] and rounds to nearest: 0.72 becomes 184.
    p[0] = static_cast<uint8_t>(std::clamp(r, 0.0f, 1.0f) * 255.0f + 0.5f);
    p[1] = static_cast<uint8_t>(std::clamp(g, 0.0f, 1.0f) * 255.0f + 0.5f);
    p[2] = static_cast<uint8_t>(std::clamp(b, 0.0f, 1.0f) * 255.0f + 0.5f);
  }
};

// Repeatable value noise in [0, 1).
float hash_noise(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65536.0f;
}

void check(int written, const std::filesystem::path& path) {
  if (!written) throw std::runtime_error("cannot write " + path.string());
}

void write_checker(const std::filesystem::path& path) {
  Rgb image;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // 32-pixel squares, dark where the square coordinates add up to an odd number: pixel (40,
      // 10) lies in square (1, 0), which is dark.
      bool dark = ((x / 32) + (y / 32)) % 2 == 1;
      float grain = 0.06f * hash_noise(x, y);
      float base = dark ? 0.18f : 0.72f;
      image.set(x, y, base + grain, base + grain, base + 0.05f + grain);
    }
  // The last argument is the row stride in bytes.
  check(stbi_write_png(path.c_str(), kSize, kSize, 3, image.pixels.data(), kSize * 3), path);
}

void write_crate(const std::filesystem::path& path) {
  Rgb image;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // A 20-pixel border and a diagonal brace 27 pixels wide get a flat shade; everywhere else
      // gets horizontal plank banding, with noise that varies per 16 x 64 block.
      bool frame = x < 20 || y < 20 || x >= kSize - 20 || y >= kSize - 20 || std::abs(x - y) < 14;
      float plank = 0.85f + 0.15f * std::sin(y * 0.35f + 3.0f * hash_noise(x / 16, y / 64));
      float shade = frame ? 0.55f : plank;
      image.set(x, y, 0.62f * shade, 0.42f * shade, 0.22f * shade);
    }
  // 90 is the JPEG quality.
  check(stbi_write_jpg(path.c_str(), kSize, kSize, 3, image.pixels.data(), 90), path);
}

void write_bumps(const std::filesystem::path& path) {
  Rgb image;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // Slopes of a height field of round bumps, one per 32 x 32 cell: the
      // normals lean away from the cell's centre. Image rows run down and a
      // normal texture's green points up, so y changes sign and x does not.
      float cx = (x % 32) - 15.5f, cy = (y % 32) - 15.5f;
      // d is 0 at the cell centre and 1 at 16 pixels out; the half-pixel offset keeps the 32
      // pixels symmetric.
      float d = std::sqrt(cx * cx + cy * cy) / 16.0f;
      // The slope is 0 at the centre and at the rim and peaks at 0.6 halfway out.
      float slope = d < 1.0f ? std::sin(d * 3.14159265f) * 0.6f : 0.0f;
      float nx = d > 0 ? cx / (16.0f * d) * slope : 0, ny = d > 0 ? -cy / (16.0f * d) * slope : 0;
      // z completes a unit length; the max keeps rounding from going below zero.
      float nz = std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny));
      image.set(x, y, nx * 0.5f + 0.5f, ny * 0.5f + 0.5f, nz * 0.5f + 0.5f);
    }
  check(stbi_write_png(path.c_str(), kSize, kSize, 3, image.pixels.data(), kSize * 3), path);
}

}  // namespace

void write_textures(const std::filesystem::path& folder) {
  write_checker(folder / "checker.png");
  write_crate(folder / "crate.jpg");
  write_bumps(folder / "bumps.png");
}
