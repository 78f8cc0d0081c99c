/*
 * Tests reading scene payloads in place. encode_scene_payload writes seven sections after a
 * 56-byte scene header, and scene_payload checks that the header fits. Each scene_* accessor
 * returns a span over its section after checking bounds, alignment and that the size is a whole
 * number of records, and stops the process if a check fails. check_scene_section runs the same
 * checks but returns an error, and the death test requires both to give the same message.
 */
#include "assets/scene_resource.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "assets/resource_writer.hpp"
#include "resource_fixtures.hpp"

namespace {

// Builds a node at x on the first axis, with identity rotation (last component 1) and unit scale.
NodeRecord node(uint32_t parent, uint32_t kind, float x, uint64_t name_hash) {
  return NodeRecord{parent, kind, {x, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, name_hash};
}

SceneContent sample_scene() {
  SceneContent scene;
  scene.nodes = {node(kNoParent, 0, 1.0f, 11), node(0, kNodeKindCamera, 2.0f, 22), node(0, 2, 3.0f, 33)};
  scene.ranges = {{0, 2, 1, 0}};
  scene.index_list = {2, 0};
  AnimationRecord animation{};
  animation.first_channel = 0;
  animation.channel_count = 2;
  scene.animations = {animation};
  // The rotation channel takes 8 values from offset 0, so the second channel's 3-wide values start
  // at 8 and end at 14, matching the 14 key values listed.
  scene.channels = {{1, kChannelRotation, 1, 2, 0, 0}, {2, 0, 1, 2, 2, 8}};
  scene.key_times = {0, 1, 0, 2};
  scene.key_values = {0, 0, 0, 1, 0, 1, 0, 0, 5, 5, 5, 6, 6, 6};
  return scene;
}

// A whole scene file whose payload is `payload_size` bytes with the given header;
// sections point wherever the header says, the bytes are zero.
std::vector<uint8_t> scene_file(const SceneHeader& header, size_t payload_size) {
  // Everything after the header is zero, so the only thing that varies between cases is where the
  // header places the sections.
  std::vector<uint8_t> payload(payload_size, 0);
  std::memcpy(payload.data(), &header, sizeof header);
  return make_resource_file(payload);
}

SceneHeader header_with(uint32_t section, SceneSection value) {
  SceneHeader header{};
  // Every section except the one under test is empty and sits at the header's end, offset 56, so
  // only the section under test can fail.
  for (SceneSection& s : header.sections) s = {56, 0};
  header.sections[section] = value;
  return header;
}

}  // namespace

TEST(SceneResource, WrittenSectionsReadBackInPlace) {
  const SceneContent scene = sample_scene();
  const std::vector<uint8_t> file = *seal_resource("scene.gltf", *encode_scene_payload(scene));
  const ByteSpan payload = *scene_payload(file);

  const auto nodes = scene_nodes(payload);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].parent, kNoParent);
  EXPECT_EQ(nodes[1].kind, kNodeKindCamera);
  EXPECT_EQ(nodes[2].translation[0], 3.0f);
  EXPECT_EQ(nodes[2].name_hash, 33u);
  EXPECT_GE(reinterpret_cast<const uint8_t*>(nodes.data()), payload.data() + 56) << "a view, not a copy";
  EXPECT_LE(reinterpret_cast<const uint8_t*>(nodes.data() + nodes.size()), payload.data() + payload.size());

  ASSERT_EQ(scene_ranges(payload).size(), 1u);
  EXPECT_EQ(scene_ranges(payload)[0].mesh, 1u);
  EXPECT_EQ(std::vector<uint32_t>(scene_index_list(payload).begin(), scene_index_list(payload).end()),
            scene.index_list);
  ASSERT_EQ(scene_animations(payload).size(), 1u);
  EXPECT_EQ(scene_animations(payload)[0].channel_count, 2u);
  ASSERT_EQ(scene_channels(payload).size(), 2u);
  EXPECT_EQ(scene_channels(payload)[1].first_key_value, 8u);
  EXPECT_EQ(scene_key_times(payload).size(), 4u);
  EXPECT_EQ(scene_key_values(payload).size(), 14u);
  EXPECT_EQ(scene_key_values(payload)[13], 6.0f);
}

TEST(SceneResource, EmptySceneHasSevenEmptySections) {
  const std::vector<uint8_t> file = *seal_resource("scene.gltf", *encode_scene_payload(SceneContent{}));
  const ByteSpan payload = *scene_payload(file);
  // An empty scene payload is just the 56-byte header.
  EXPECT_EQ(payload.size(), 56u);
  EXPECT_TRUE(scene_nodes(payload).empty());
  EXPECT_TRUE(scene_key_values(payload).empty());
}

TEST(SceneResource, AcceptedSectionPlacements) {
  struct Case {
    const char* what;
    uint32_t section;
    SceneSection placement;
    size_t payload_size;
    size_t records;
  };
  // Node records are 56 bytes and need 8-byte alignment, while key times and channels need only 4,
  // so offset 60 works for them. An offset equal to the payload end with size 0 is in bounds. A
  // section may even cover the header: 56 bytes read as 14 indices.
  const Case cases[] = {
      {"offset at the payload end, size 0", 0, {200, 0}, 200, 0},
      {"node section ending exactly at the payload end", 0, {64, 112}, 176, 2},
      {"key times at an offset that is 4 but not 8 aligned", 5, {60, 8}, 68, 2},
      {"channels at a 4-aligned offset", 4, {60, 48}, 108, 2},
      {"sections may overlap the header", 2, {0, 56}, 56, 14},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = scene_file(header_with(c.section, c.placement), c.payload_size);
    const ByteSpan payload = *scene_payload(file);
    size_t count = 0;
    switch (c.section) {
      case 0: count = scene_nodes(payload).size(); break;
      case 2: count = scene_index_list(payload).size(); break;
      case 4: count = scene_channels(payload).size(); break;
      case 5: count = scene_key_times(payload).size(); break;
    }
    EXPECT_EQ(count, c.records) << c.what;
  }
}

TEST(SceneResourceDeathTest, BrokenSectionStopsNamingTheCheck) {
  struct Case {
    const char* what;
    uint32_t section;
    SceneSection placement;
    size_t payload_size;
    const char* message;
  };
  // Worked bounds: 64 + 113 = 177 passes the 176-byte payload by one byte. 0xFFFFFFF0 + 0x20 wraps
  // to 0x10 in 32 bits but must still be refused. 57, 265 and 6 are not multiples of the 56-, 264-
  // and 4-byte records.
  const Case cases[] = {
      {"one byte past the payload end", 0, {64, 113}, 176, "nodes out of bounds"},
      {"offset past the end with size 0", 6, {201, 0}, 200, "key values out of bounds"},
      {"end does not fit 32 bits", 5, {0xFFFFFFF0u, 0x20}, 200, "key times out of bounds"},
      {"node section at 4 mod 8", 0, {60, 56}, 116, "nodes misaligned"},
      {"range section at 4 mod 8", 1, {60, 16}, 76, "mesh instance ranges misaligned"},
      {"index list at an odd offset", 2, {57, 4}, 64, "node index list misaligned"},
      {"node section of 57 bytes", 0, {56, 57}, 120, "nodes size 57 is not a multiple"},
      {"animation section of 265 bytes", 3, {56, 265}, 400, "animations size 265"},
      {"key values of 6 bytes", 6, {56, 6}, 64, "key values size 6"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = scene_file(header_with(c.section, c.placement), c.payload_size);
    const ByteSpan payload = *scene_payload(file);
    // The accessor runs inside EXPECT_DEATH and check_scene_section runs directly, so each
    // placement is tested both as a stop and as a returned error.
    const auto view_section = [&] {
      switch (c.section) {
        case 0: (void)scene_nodes(payload); break;
        case 1: (void)scene_ranges(payload); break;
        case 2: (void)scene_index_list(payload); break;
        case 3: (void)scene_animations(payload); break;
        case 4: (void)scene_channels(payload); break;
        case 5: (void)scene_key_times(payload); break;
        case 6: (void)scene_key_values(payload); break;
      }
    };
    const Result<void> checked = check_scene_section(payload, c.section);
    ASSERT_FALSE(checked.ok()) << c.what;
    EXPECT_NE(checked.error().message.find(c.message), std::string::npos) << checked.error().message;
    EXPECT_DEATH(view_section(), c.message) << c.what;
  }
}

TEST(SceneResource, PayloadShorterThanTheSceneHeaderIsAnError) {
  // 55 bytes is one short of the 56-byte scene header.
  const std::vector<uint8_t> file = make_resource_file(std::vector<uint8_t>(55, 0));
  const Result<ByteSpan> result = scene_payload(file);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "Insufficient data for scene header");
}

TEST(SceneResource, ChannelValueWidthByProperty) {
  // Rotation keys hold a quaternion; scale and every other value a 3-vector.
  for (uint32_t property : {0u, 2u, 3u, 5u, 0xFFFFFFFFu}) EXPECT_EQ(channel_value_width(property), 3u) << property;
  EXPECT_EQ(channel_value_width(kChannelRotation), 4u);
}
