#pragma once

#include <cstdint>
#include <vector>

#include "assets/resource_formats.hpp"
#include "assets/scene_resource.hpp"
#include "common/result.hpp"

// The writing side of the resource formats, used by the resource baker and by
// tests that build fixtures. It writes exactly what the readers read; a
// payload becomes a file through seal_resource (assets/resource_envelope.hpp).

// One LZ4 frame holding `bytes`, with its content size and without a content checksum.
std::vector<uint8_t> compress_lz4_frame(ByteSpan bytes);

// `header` with compressed_size and unpacked_size filled in, then the LZ4
// frame of `unpacked`.
Result<std::vector<uint8_t>> encode_mesh_payload(MeshHeader header, ByteSpan unpacked);
Result<std::vector<uint8_t>> encode_texture_payload(TextureHeader header, ByteSpan texels);

std::vector<uint8_t> encode_material_payload(const MaterialInfo& material);

// The records of each scene section, in section order.
struct SceneContent {
  std::vector<NodeRecord> nodes;
  std::vector<RangeRecord> ranges;
  std::vector<uint32_t> index_list;
  std::vector<AnimationRecord> animations;
  std::vector<ChannelRecord> channels;
  std::vector<float> key_times;
  std::vector<float> key_values;
};

// A SceneHeader, then the sections in section order, each at the next offset
// aligned for its records.
Result<std::vector<uint8_t>> encode_scene_payload(const SceneContent& scene);
