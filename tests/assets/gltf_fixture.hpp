/*
 * Builds glTF test documents in memory and writes them in the three storage forms the converter
 * reads: a .gltf with an external .bin, a .gltf with a base64 data URI buffer, or one GLB file. A
 * Document holds the JSON and one growing binary buffer. Each add call appends to both and returns
 * the new index, so tests wire references by index in the order they add things. write() adds the
 * buffer entry last, so its length covers everything appended. A PNG encoder, per-test folders and
 * convert_and_count, which checks the light conversion against the full one, complete the helpers.
 */
#pragma once

// Small glTF documents written by the tests: a JSON document built in code,
// one binary buffer, and the three ways of storing that buffer.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/gltf_model.hpp"
#include "assets/model_counts.hpp"

namespace gltf_fixture {

using nlohmann::json;

// glTF componentType codes, as accessors store them.
constexpr int kByte = 5120;
constexpr int kUnsignedByte = 5121;
constexpr int kShort = 5122;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
constexpr int kFloat = 5126;

// A fresh folder per test, so tests can run side by side.
inline std::filesystem::path test_folder() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterised test names contain '/', which would otherwise make nested folders.
  for (char& c : name)
    if (c == '/') c = '_';
  auto folder = std::filesystem::temp_directory_path() / "tessary_gltf_tests" / name;
  // Removing the folder first means a rerun, or a second call in the same test, starts from an
  // empty folder.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

inline void write_bytes(const std::filesystem::path& path, const void* data, size_t size) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  write_bytes(path, text.data(), text.size());
}

inline std::string base64(const std::vector<uint8_t>& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each 3-byte group becomes 4 characters; a final group of 1 byte gives 2 characters and '==',
  // and one of 2 bytes gives 3 characters and '='.
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = bytes[i] << 16;
    if (i + 1 < bytes.size()) n |= bytes[i + 1] << 8;
    if (i + 2 < bytes.size()) n |= bytes[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// A PNG of 1 to 4 channels (grey, grey-alpha, RGB, RGBA) at 8 or 16 bits,
// `samples` in row order (16-bit samples big-endian, as PNG stores them).
// The image data goes into stored (uncompressed) deflate blocks.
inline std::vector<uint8_t> encode_png(uint32_t width, uint32_t height, int channels, int bits,
                                       const std::vector<uint8_t>& samples) {
  auto crc32 = [](const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
      crc ^= data[i];
      // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial
      // is applied only for a set bit; this is the CRC-32 each PNG chunk ends with.
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
  };
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto be32 = [](std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // A chunk is a big-endian length, a 4-byte type, the data, then a CRC over type and data only.
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    be32(png, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    be32(png, crc32(body.data(), body.size()));
  };
  // PNG colour type indexed by channel count 1 to 4; entry 0 is unused.
  static const uint8_t kColorType[5] = {0, 0, 4, 2, 6};
  std::vector<uint8_t> header;
  be32(header, width);
  be32(header, height);
  header.insert(header.end(), {static_cast<uint8_t>(bits), kColorType[channels], 0, 0, 0});
  chunk("IHDR", header);

  // Bytes per row: 2 pixels of 2 channels at 8 bits give 4. samples must hold at least height
  // times this.
  size_t row = static_cast<size_t>(width) * channels * bits / 8;
  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), samples.begin() + y * row, samples.begin() + (y + 1) * row);
  }
  // A zlib stream of stored deflate blocks: each holds at most 65535 bytes and starts with a byte
  // carrying only the final-block flag, then the length and its one's complement, little-endian.
  std::vector<uint8_t> zlib = {0x78, 0x01};
  // The at == 0 test still writes one empty final block when raw is empty, which happens only for
  // height 0.
  for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    size_t n = std::min<size_t>(65535, raw.size() - at);
    bool last = at + n >= raw.size();
    zlib.insert(zlib.end(), {static_cast<uint8_t>(last), static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                             static_cast<uint8_t>(~n), static_cast<uint8_t>(~n >> 8)});
    zlib.insert(zlib.end(), raw.begin() + at, raw.begin() + at + n);
    if (last) break;
  }
  // Adler-32 of the uncompressed data, stored big-endian as the zlib trailer.
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  be32(zlib, b << 16 | a);
  chunk("IDAT", zlib);
  chunk("IEND", {});
  return png;
}

// convert_gltf_model, and for a file it converts, the light conversion's
// counts checked against the full conversion's: every fixture that converts
// checks both.
inline Result<ImportedModel> convert_and_count(const std::filesystem::path& path) {
  Result<ImportedModel> model = convert_gltf_model(path);
  if (model.ok()) {
    Result<ModelCounts> counts = count_gltf_model(path);
    EXPECT_TRUE(counts.ok()) << path << ": " << counts.error().chain();
    if (counts.ok()) {
      Result<ModelCounts> full = model_counts(*model);
      // Failures are recorded in the calling test without stopping it, and the model is returned
      // either way; a failed conversion is returned without counting.
      EXPECT_TRUE(full.ok() && *counts == *full) << path << ": the light conversion counts otherwise";
    }
  }
  return model;
}

enum class Storage { ExternalBin, DataUri, Glb };

struct Document {
  json gltf = {{"asset", {{"version", "2.0"}}}};
  // The single buffer's bytes; its buffers entry is added only by write().
  std::vector<uint8_t> bin;

  json& array(const char* name) {
    // Creates the top-level array on first use, so documents name only the arrays they need.
    if (!gltf.contains(name)) gltf[name] = json::array();
    return gltf[name];
  }

  // Appends bytes to the buffer (4-byte aligned) as a new buffer view.
  int add_view(const void* data, size_t size, int stride = 0) {
    while (bin.size() % 4 != 0) bin.push_back(0);
    // The offset is taken after padding, so a 6-byte buffer gets 2 zero bytes and the view starts
    // at 8.
    json view = {{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", size}};
    if (stride != 0) view["byteStride"] = stride;
    const auto* bytes = static_cast<const uint8_t*>(data);
    bin.insert(bin.end(), bytes, bytes + size);
    array("bufferViews").push_back(view);
    return static_cast<int>(gltf["bufferViews"].size() - 1);
  }

  template <class T>
  int add_view(const std::vector<T>& values, int stride = 0) {
    // The byte length is element count times sizeof(T), so 3 uint16_t values give a 6-byte view.
    return add_view(values.data(), values.size() * sizeof(T), stride);
  }

  int add_accessor(json accessor) {
    array("accessors").push_back(std::move(accessor));
    return static_cast<int>(gltf["accessors"].size() - 1);
  }

  // An accessor over all of `values`, `components` values per element.
  template <class T>
  int add_accessor(const std::vector<T>& values, int component_type, const char* type, int components) {
    int view = add_view(values);
    // count uses integer division, so 9 floats as VEC3 make 3 elements.
    return add_accessor({{"bufferView", view},
                         {"componentType", component_type},
                         {"count", values.size() / components},
                         {"type", type}});
  }

  int add_floats(const std::vector<float>& values, const char* type, int components) {
    return add_accessor(values, kFloat, type, components);
  }

  // An image stored as a data: URI; returns the image index.
  int add_image(const std::vector<uint8_t>& encoded, const char* mime = "image/png") {
    array("images").push_back({{"uri", std::string("data:") + mime + ";base64," + base64(encoded)}});
    return static_cast<int>(gltf["images"].size() - 1);
  }

  // One mesh with one triangle-list primitive; returns the mesh index.
  int add_mesh(json attributes, int indices = -1, int material = -1) {
    // glTF reads a primitive without a mode as a triangle list; -1 for indices or material leaves
    // that key out.
    json primitive = {{"attributes", std::move(attributes)}};
    if (indices >= 0) primitive["indices"] = indices;
    if (material >= 0) primitive["material"] = material;
    array("meshes").push_back({{"primitives", json::array({primitive})}});
    return static_cast<int>(gltf["meshes"].size() - 1);
  }

  // Writes name (with the extension the storage calls for) into folder.
  std::filesystem::path write(const std::filesystem::path& folder, const std::string& name,
                              Storage storage = Storage::ExternalBin) const {
    // Works on a copy, so writing never changes the document and the same one can be written in
    // several storages.
    json out = gltf;
    if (!bin.empty()) {
      json buffer = {{"byteLength", bin.size()}};
      if (storage == Storage::ExternalBin) {
        buffer["uri"] = name + ".bin";
        write_bytes(folder / (name + ".bin"), bin.data(), bin.size());
      } else if (storage == Storage::DataUri) {
        buffer["uri"] = "data:application/octet-stream;base64," + base64(bin);
      }
      // In a GLB the buffer has no uri; its bytes go into the binary chunk.
      out["buffers"] = json::array({buffer});
    }
    if (storage != Storage::Glb) {
      auto path = folder / (name + ".gltf");
      write_text(path, out.dump());
      return path;
    }
    return write_glb(folder / (name + ".glb"), out.dump(), bin);
  }

  static std::filesystem::path write_glb(const std::filesystem::path& path, std::string text,
                                         std::vector<uint8_t> binary) {
    while (text.size() % 4 != 0) text += ' ';
    while (binary.size() % 4 != 0) binary.push_back(0);
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
      // Little-endian, as each GLB header and chunk word is.
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // A 12-byte header, then 8 chunk-header bytes plus the padded text, then 8 more plus the
    // binary when present; 100 bytes of text alone give 120.
    uint32_t total = 12 + 8 + static_cast<uint32_t>(text.size()) + (binary.empty() ? 0 : 8 + binary.size());
    out.insert(out.end(), {'g', 'l', 'T', 'F'});
    u32(2);
    u32(total);
    // Chunk length and type word, then the padded JSON text.
    u32(static_cast<uint32_t>(text.size()));
    u32(0x4E4F534A);
    out.insert(out.end(), text.begin(), text.end());
    if (!binary.empty()) {
      u32(static_cast<uint32_t>(binary.size()));
      u32(0x004E4942);
      out.insert(out.end(), binary.begin(), binary.end());
    }
    write_bytes(path, out.data(), out.size());
    return path;
  }
};

// One indexed triangle: accessor 0 positions (view 0), accessor 1 indices (view 1).
inline Document triangle() {
  Document d;
  int positions = d.add_floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
  // The 6-byte index view starts at 36, already 4-byte aligned, so no padding is added.
  int indices = d.add_accessor(std::vector<uint16_t>{0, 1, 2}, kUnsignedShort, "SCALAR", 1);
  d.add_mesh({{"POSITION", positions}}, indices);
  return d;
}

}  // namespace gltf_fixture
