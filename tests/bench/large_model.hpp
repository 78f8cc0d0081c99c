/*
 * Writes a glTF scene, one binary buffer and eight image files into a folder, and skips all of it
 * when large.gltf is already there. `write_model` builds the grid band by band: each band gets its
 * own vertex and index arrays, which `add_accessor` appends to the one shared binary buffer
 * through `append` and describes as a buffer view and accessor in the JSON. The textures come from
 * `texture`, are written with stb_image_write, and are tied to materials by index. The binary and
 * image files are written before large.gltf itself.
 */
#pragma once
// A large textured model for the benchmarks, written once into a folder of
// the temporary directory: a grid of just over a million triangles in four
// primitives, and eight 2048 x 2048 textures (three JPEG base colours, five
// PNG normal and metallic-roughness maps) used by three materials.
#include <nlohmann/json.hpp>
#include <stb_image_write.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace large_model {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr uint32_t kGrid = 709;  // 708 x 708 quads: 1,002,528 triangles
// 708 quad rows split into four bands of 708 / 4 = 177 rows each.
constexpr uint32_t kBands = 4;   // one primitive per band of rows
constexpr int kTextureSize = 2048;

// Pads the buffer to a multiple of 4 bytes before adding the data, so each buffer view starts at
// an offset aligned for the 4-byte float and uint32 components; the padding goes before the data,
// so the buffer's end need not be aligned.
inline void append(std::vector<uint8_t>& bin, const void* data, size_t size) {
  while (bin.size() % 4 != 0) bin.push_back(0);
  const auto* bytes = static_cast<const uint8_t*>(data);
  bin.insert(bin.end(), bytes, bytes + size);
}

// A buffer view and an accessor over `values`; returns the accessor index.
template <class T>
int add_accessor(json& gltf, std::vector<uint8_t>& bin, const std::vector<T>& values, int component_type,
                 const char* type, size_t count) {
  // The view's byte offset is found after the append, as the new end less the data's length, so it
  // lands after any padding.
  append(bin, values.data(), values.size() * sizeof(T));
  gltf["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", bin.size() - values.size() * sizeof(T)},
                                 {"byteLength", values.size() * sizeof(T)}});
  // 5126 is glTF's float component type and 5125 its unsigned 32-bit integer type; the view index
  // is the one just pushed.
  gltf["accessors"].push_back({{"bufferView", gltf["bufferViews"].size() - 1},
                               {"componentType", component_type}, {"count", count}, {"type", type}});
  return static_cast<int>(gltf["accessors"].size() - 1);
}

// A repeatable pattern per seed and channel: a sine between 28 and 228 plus up to 15 from the x ^
// y term, so every value lies in 28 to 243 and fits a byte.
inline std::vector<uint8_t> texture(int seed, int channels) {
  std::vector<uint8_t> pixels(size_t{kTextureSize} * kTextureSize * channels);
  for (int y = 0; y < kTextureSize; ++y)
    for (int x = 0; x < kTextureSize; ++x)
      for (int c = 0; c < channels; ++c)
        pixels[(size_t{uint32_t(y)} * kTextureSize + x) * channels + c] =
            static_cast<uint8_t>(128 + 100 * std::sin((x * (c + 1) + y * (seed + 2)) * 0.01) + ((x ^ y) & 15));
  return pixels;
}

// Returns the path of large.gltf in the folder, writing the model when it is not there yet.
inline fs::path write_model(const fs::path& folder) {
  const fs::path path = folder / "large.gltf";
  if (fs::exists(path)) return path;
  fs::create_directories(folder);

  json gltf = {{"asset", {{"version", "2.0"}}}, {"bufferViews", json::array()}, {"accessors", json::array()}};
  std::vector<uint8_t> bin;
  json primitives = json::array();
  const uint32_t rows_per_band = (kGrid - 1) / kBands;
  for (uint32_t band = 0; band < kBands; ++band) {
    const uint32_t first_row = band * rows_per_band;
    // The last band takes whatever rows remain: 708 - 3 * 177 = 177, the same as the others here.
    const uint32_t rows = band + 1 == kBands ? kGrid - 1 - first_row : rows_per_band;
    std::vector<float> positions, normals, coords;
    // A band of `rows` quad rows needs rows + 1 vertex rows, so neighbouring bands each hold a
    // copy of their shared boundary row: 178 * 709 = 126,202 vertices per band.
    for (uint32_t y = 0; y <= rows; ++y)
      for (uint32_t x = 0; x < kGrid; ++x) {
        const float fx = float(x) / (kGrid - 1), fy = float(first_row + y) / (kGrid - 1);
        positions.insert(positions.end(), {fx, 0.1f * std::sin(fx * 20) * std::cos(fy * 20), fy});
        normals.insert(normals.end(), {0, 1, 0});
        coords.insert(coords.end(), {fx, fy});
      }
    std::vector<uint32_t> indices;
    for (uint32_t y = 0; y < rows; ++y)
      for (uint32_t x = 0; x + 1 < kGrid; ++x) {
        // Corner indices are local to the band's own vertex arrays: a and b on one row, c and d
        // directly below, split into triangles a-c-b and b-c-d.
        const uint32_t a = y * kGrid + x, b = a + 1, c = a + kGrid, d = c + 1;
        indices.insert(indices.end(), {a, c, b, b, c, d});
      }
    const size_t count = positions.size() / 3;
    primitives.push_back(
        {{"attributes",
          {{"POSITION", add_accessor(gltf, bin, positions, 5126, "VEC3", count)},
           {"NORMAL", add_accessor(gltf, bin, normals, 5126, "VEC3", count)},
           {"TEXCOORD_0", add_accessor(gltf, bin, coords, 5126, "VEC2", count)}}},
         {"indices", add_accessor(gltf, bin, indices, 5125, "SCALAR", indices.size())},
         {"material", band % 3}});
  }
  gltf["meshes"] = json::array({{{"primitives", primitives}}});
  gltf["nodes"] = json::array({{{"mesh", 0}}});
  gltf["scenes"] = json::array({{{"nodes", {0}}}});
  gltf["scene"] = 0;

  // Images 0, 3, 6 are JPEG base colours; the rest PNG maps.
  for (int i = 0; i < 8; ++i) {
    // Images 0, 3 and 6 are three-channel JPEGs at quality 90; the others are four-channel PNGs
    // with a row stride of 2048 * 4 bytes.
    const bool jpeg = i % 3 == 0;
    const std::string name = "texture" + std::to_string(i) + (jpeg ? ".jpg" : ".png");
    const std::vector<uint8_t> pixels = texture(i, jpeg ? 3 : 4);
    const std::string file = (folder / name).string();
    if (jpeg) stbi_write_jpg(file.c_str(), kTextureSize, kTextureSize, 3, pixels.data(), 90);
    else stbi_write_png(file.c_str(), kTextureSize, kTextureSize, 4, pixels.data(), kTextureSize * 4);
    gltf["images"].push_back({{"uri", name}});
    gltf["textures"].push_back({{"source", i}});
  }
  const auto texture_ref = [](int i) { return json{{"index", i}}; };
  // Material i uses textures 3i, 3i + 1 and 3i + 2, except that the third has no
  // metallic-roughness texture, so it uses images 6 and 7 only.
  gltf["materials"] = json::array({
      {{"pbrMetallicRoughness", {{"baseColorTexture", texture_ref(0)}, {"metallicRoughnessTexture", texture_ref(1)}}},
       {"normalTexture", texture_ref(2)}},
      {{"pbrMetallicRoughness", {{"baseColorTexture", texture_ref(3)}, {"metallicRoughnessTexture", texture_ref(4)}}},
       {"normalTexture", texture_ref(5)}},
      {{"pbrMetallicRoughness", {{"baseColorTexture", texture_ref(6)}}}, {"normalTexture", texture_ref(7)}},
  });
  // The byte length covers the whole buffer, padding included.
  gltf["buffers"] = json::array({{{"uri", "large.bin"}, {"byteLength", bin.size()}}});
  std::ofstream(folder / "large.bin", std::ios::binary).write(reinterpret_cast<const char*>(bin.data()), bin.size());
  // large.gltf is written last, so a run stopped before this point leaves no large.gltf and the
  // next call writes the whole model again.
  std::ofstream(path) << gltf.dump();
  return path;
}

}  // namespace large_model
