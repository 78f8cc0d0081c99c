/*
 * Builds the payload byte vectors that resource_formats and scene_resource read. Mesh and texture
 * payloads are the kind header followed by one LZ4 frame of the unpacked bytes, and a material
 * payload is the raw MaterialInfo. A scene payload is a SceneHeader followed by seven record
 * sections at aligned offsets. Each size bound for a 32-bit header field is checked before it is
 * narrowed, so an oversized input comes back as an Error rather than a truncated field.
 */
#include "assets/resource_writer.hpp"

#include <lz4frame.h>

#include <cstring>
#include <limits>

#include "common/fatal.hpp"

namespace {

constexpr uint64_t kMaxU32 = std::numeric_limits<uint32_t>::max();

// Rounds up to the next multiple, e.g. align_up(60, 8) is 64 and align_up(64, 8) stays 64.
size_t align_up(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

void append_bytes(std::vector<uint8_t>& out, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  out.insert(out.end(), bytes, bytes + size);
}

template <class T>
ByteSpan byte_span(const std::vector<T>& records) {
  // Views the records' own memory as bytes, so the section holds the same in-memory layout the
  // readers later view in place.
  return {reinterpret_cast<const uint8_t*>(records.data()), records.size() * sizeof(T)};
}

template <class Header>
Result<std::vector<uint8_t>> encode_compressed_payload(Header header, ByteSpan unpacked, const char* what) {
  std::vector<uint8_t> frame = compress_lz4_frame(unpacked);
  // The second test keeps header plus frame within UINT32_MAX, the most the envelope's
  // payload_size can state.
  if (unpacked.size() > kMaxU32 || frame.size() > kMaxU32 - sizeof header) {
    return Error(std::string(what) + " data does not fit 32-bit sizes");
  }
  header.compressed_size = static_cast<uint32_t>(frame.size());
  header.unpacked_size = static_cast<uint32_t>(unpacked.size());
  std::vector<uint8_t> payload;
  payload.reserve(sizeof header + frame.size());
  append_bytes(payload, &header, sizeof header);
  append_bytes(payload, frame.data(), frame.size());
  return payload;
}

}  // namespace

std::vector<uint8_t> compress_lz4_frame(ByteSpan bytes) {
  // No content checksum: the resource header's payload hash stands for it.
  LZ4F_preferences_t preferences{};
  // Recording the content size puts the unpacked size into the frame itself, alongside the
  // header's unpacked_size.
  preferences.frameInfo.contentSize = bytes.size();
  std::vector<uint8_t> frame(LZ4F_compressFrameBound(bytes.size(), &preferences));
  const size_t size = LZ4F_compressFrame(frame.data(), frame.size(), bytes.data(), bytes.size(), &preferences);
  // The destination is sized by the library's own bound, so this cannot fail.
  if (LZ4F_isError(size)) fatal(std::string("LZ4 compression failed: ") + LZ4F_getErrorName(size));
  frame.resize(size);
  return frame;
}

Result<std::vector<uint8_t>> encode_mesh_payload(MeshHeader header, ByteSpan unpacked) {
  return encode_compressed_payload(header, unpacked, "mesh");
}

Result<std::vector<uint8_t>> encode_texture_payload(TextureHeader header, ByteSpan texels) {
  return encode_compressed_payload(header, texels, "texture");
}

std::vector<uint8_t> encode_material_payload(const MaterialInfo& material) {
  std::vector<uint8_t> payload;
  append_bytes(payload, &material, sizeof material);
  return payload;
}

Result<std::vector<uint8_t>> encode_scene_payload(const SceneContent& scene) {
  const ByteSpan sections[kSceneSectionCount] = {
      byte_span(scene.nodes),      byte_span(scene.ranges),   byte_span(scene.index_list), byte_span(scene.animations),
      byte_span(scene.channels),   byte_span(scene.key_times), byte_span(scene.key_values),
  };
  SceneHeader header{};
  // end is the byte after the last placed section; it starts right after the 56-byte header.
  size_t end = sizeof header;
  for (uint32_t i = 0; i < kSceneSectionCount; ++i) {
    // E.g. with 2 nodes the node section starts at align_up(56, 8) = 56 and end becomes 168, where
    // the ranges begin. An empty section still gets an aligned offset, with size 0.
    const size_t offset = align_up(end, kSceneSectionLayouts[i].alignment);
    end = offset + sections[i].size();
    // Checked after every section, so each offset and size narrowed below fits 32 bits.
    if (end > kMaxU32) return Error("scene payload does not fit 32-bit offsets");
    header.sections[i] = {static_cast<uint32_t>(offset), static_cast<uint32_t>(sections[i].size())};
  }
  // Zero-filled, so the padding between sections is zero and equal content always gives equal
  // bytes.
  std::vector<uint8_t> payload(end, 0);
  std::memcpy(payload.data(), &header, sizeof header);
  for (uint32_t i = 0; i < kSceneSectionCount; ++i) {
    // Empty sections are skipped because an empty vector's data() may be null, which memcpy must
    // not receive even for zero bytes.
    if (!sections[i].empty()) std::memcpy(payload.data() + header.sections[i].offset, sections[i].data(), sections[i].size());
  }
  return payload;
}
