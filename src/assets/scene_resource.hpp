#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "assets/resource_formats.hpp"
#include "assets/scene_kinds.hpp"
#include "common/result.hpp"

// A scene payload is a SceneHeader followed by seven sections wherever the
// header places them. Each section view checks its bounds, alignment and size
// once and then exposes the records in place; any failed check stops the program.

struct SceneSection {
  uint32_t offset;  // bytes from the first byte of the payload
  uint32_t size;
};

constexpr uint32_t kSceneSectionCount = 7;

struct SceneHeader {
  SceneSection sections[kSceneSectionCount];
};
static_assert(sizeof(SceneHeader) == 56);

constexpr uint32_t kNoParent = 0xFFFFFFFFu;

struct alignas(8) NodeRecord {
  uint32_t parent;  // index in the node section, kNoParent for a root
  uint32_t kind;    // 1: camera
  float translation[3];
  float rotation[4];  // x, y, z, w
  float scale[3];
  uint64_t name_hash;  // SipHash-1-3 of the name's bytes followed by 0xFF
};
static_assert(sizeof(NodeRecord) == 56);
static_assert(offsetof(NodeRecord, rotation) == 20);
static_assert(offsetof(NodeRecord, scale) == 36);
static_assert(offsetof(NodeRecord, name_hash) == 48);

// Entries [first, first + count) of the index list show mesh `mesh`.
struct alignas(8) RangeRecord {
  uint32_t first;
  uint32_t count;
  uint32_t mesh;
  uint32_t unused;
};
static_assert(sizeof(RangeRecord) == 16);

struct AnimationRecord {
  uint8_t unused[256];
  uint32_t first_channel;
  uint32_t channel_count;
};
static_assert(sizeof(AnimationRecord) == 264);
static_assert(alignof(AnimationRecord) == 4);

struct ChannelRecord {
  uint32_t node;
  uint32_t property;
  uint32_t interpolation;  // informational; every channel plays linearly
  uint32_t key_count;
  uint32_t first_key_time;   // index into the key times
  uint32_t first_key_value;  // index of a float in the key values
};
static_assert(sizeof(ChannelRecord) == 24);

// Floats per key of a channel: 4 for rotation, 3 otherwise.
inline uint32_t channel_value_width(uint32_t property) { return property == kChannelRotation ? 4 : 3; }

// Record size and alignment of each section, in section order.
struct SceneSectionLayout {
  size_t record_size;
  size_t alignment;
  const char* name;
};
extern const SceneSectionLayout kSceneSectionLayouts[kSceneSectionCount];

// "Insufficient data for resource header" or "Insufficient data for scene header".
Result<ByteSpan> scene_payload(ByteSpan file);

const SceneHeader& scene_header(ByteSpan payload);

// Error naming the failed check (bounds, alignment or size) when section
// `index` of a payload that scene_payload returned breaks the rules above;
// the loader checks every section once so that no view stops the program.
Result<void> check_scene_section(ByteSpan payload, uint32_t index);

std::span<const NodeRecord> scene_nodes(ByteSpan payload);
std::span<const RangeRecord> scene_ranges(ByteSpan payload);
std::span<const uint32_t> scene_index_list(ByteSpan payload);
std::span<const AnimationRecord> scene_animations(ByteSpan payload);
std::span<const ChannelRecord> scene_channels(ByteSpan payload);
std::span<const float> scene_key_times(ByteSpan payload);
std::span<const float> scene_key_values(ByteSpan payload);
