/*
 * Reads a scene payload in place. The SceneHeader at its start gives an offset and size for each
 * of seven sections. check_scene_section tests one section against the payload's length, its
 * record alignment and its record size, and each accessor returns a typed span over the payload
 * after that test. A failed check is an Error from check_scene_section but a stop inside an
 * accessor, so a caller that must not stop checks every section first.
 */
#include "assets/scene_resource.hpp"

#include <cstdio>

#include "common/fatal.hpp"

// A row's position is the section's index in SceneHeader::sections and in the accessors' indices 0
// to 6. Its alignment is both what the writer aligns offsets to and what check_scene_section
// demands.
const SceneSectionLayout kSceneSectionLayouts[kSceneSectionCount] = {
    {sizeof(NodeRecord), alignof(NodeRecord), "nodes"},
    {sizeof(RangeRecord), alignof(RangeRecord), "mesh instance ranges"},
    {sizeof(uint32_t), alignof(uint32_t), "node index list"},
    {sizeof(AnimationRecord), alignof(AnimationRecord), "animations"},
    {sizeof(ChannelRecord), alignof(ChannelRecord), "channels"},
    {sizeof(float), alignof(float), "key times"},
    {sizeof(float), alignof(float), "key values"},
};

namespace {

template <class Record>
std::span<const Record> section_view(ByteSpan payload, uint32_t index) {
  // The check runs on every call, so an accessor never relies on an earlier check.
  if (Result<void> checked = check_scene_section(payload, index); !checked) fatal(checked.error().message);
  const SceneSection section = scene_header(payload).sections[index];
  // The count is exact because the check made the size a multiple of the record size, e.g. a
  // 48-byte channel section holds 2 records.
  return {reinterpret_cast<const Record*>(payload.data() + section.offset),
          section.size / kSceneSectionLayouts[index].record_size};
}

}  // namespace

Result<void> check_scene_section(ByteSpan payload, uint32_t index) {
  // index must be below kSceneSectionCount; it picks both the header entry and the layout row.
  const SceneSection section = scene_header(payload).sections[index];
  const SceneSectionLayout& layout = kSceneSectionLayouts[index];
  char message[200];
  // The sum is taken in 32 bits and may wrap: offset 0xFFFFFFF0 with size 0x20 gives 0x10, which
  // the end < offset test catches.
  const uint32_t end = section.offset + section.size;
  if (end < section.offset || end > payload.size()) {
    std::snprintf(message, sizeof message,
                  "scene section %s out of bounds: offset %u + size %u exceeds the payload length %zu", layout.name,
                  section.offset, section.size, payload.size());
    return Error(message);
  }
  // Alignment is tested on the resulting address, so it depends on the payload itself starting
  // aligned, as an 8-aligned file gives through resource_payload.
  if (reinterpret_cast<uintptr_t>(payload.data() + section.offset) % layout.alignment != 0) {
    std::snprintf(message, sizeof message, "scene section %s misaligned: offset %u is not %zu-byte aligned",
                  layout.name, section.offset, layout.alignment);
    return Error(message);
  }
  // E.g. a 50-byte channel section fails here, as 50 is not a multiple of 24.
  if (section.size % layout.record_size != 0) {
    std::snprintf(message, sizeof message, "scene section %s size %u is not a multiple of the record size %zu",
                  layout.name, section.size, layout.record_size);
    return Error(message);
  }
  return {};
}

Result<ByteSpan> scene_payload(ByteSpan file) {
  return resource_payload(file, sizeof(SceneHeader), "Insufficient data for scene header");
}

const SceneHeader& scene_header(ByteSpan payload) { return view_record<SceneHeader>(payload, "scene header"); }

std::span<const NodeRecord> scene_nodes(ByteSpan payload) { return section_view<NodeRecord>(payload, 0); }
std::span<const RangeRecord> scene_ranges(ByteSpan payload) { return section_view<RangeRecord>(payload, 1); }
std::span<const uint32_t> scene_index_list(ByteSpan payload) { return section_view<uint32_t>(payload, 2); }
std::span<const AnimationRecord> scene_animations(ByteSpan payload) {
  return section_view<AnimationRecord>(payload, 3);
}
std::span<const ChannelRecord> scene_channels(ByteSpan payload) { return section_view<ChannelRecord>(payload, 4); }
std::span<const float> scene_key_times(ByteSpan payload) { return section_view<float>(payload, 5); }
std::span<const float> scene_key_values(ByteSpan payload) { return section_view<float>(payload, 6); }
