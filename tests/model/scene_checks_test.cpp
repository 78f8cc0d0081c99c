/*
 * Tests the checks on an encoded scene. check_scene_contents refuses any range, node index, parent
 * link, channel, key time or key value that the frame would follow out of bounds, or that is not a
 * finite number, and names the broken item. Each case damages one field of a small sound scene and
 * looks for a piece of the expected message. The file also tests check_parent_links on its own,
 * and frame_data_worst_case with check_frame_data_fits, which size a scene's per-frame data
 * against a frame slot.
 */
#include "model/scene_checks.hpp"

#include "assets/resource_writer.hpp"
#include "renderer/overlay_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

// Builds nodes that differ only in their parent, with every other field value-initialised, for the
// parent-link tests.
std::vector<NodeRecord> nodes_with_parents(std::initializer_list<uint32_t> parents) {
  std::vector<NodeRecord> nodes;
  for (uint32_t parent : parents) {
    NodeRecord node{};
    node.parent = parent;
    nodes.push_back(node);
  }
  return nodes;
}

// A node with zero translation, a unit-length rotation and unit scale, so every transform value is
// finite.
NodeRecord node(uint32_t parent) { return NodeRecord{parent, 0, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, 0}; }

// Three nodes, two ranges over two meshes, and one animation of a rotation
// and a translation channel with two keys each.
SceneContent sound_scene() {
  SceneContent scene;
  scene.nodes = {node(kNoParent), node(0), node(0)};
  // Ranges read as first entry, count and mesh: range 0 shows entries 0 and 1 with mesh 0, and
  // range 1 shows entry 2 with mesh 1.
  scene.ranges = {{0, 2, 0, 0}, {2, 1, 1, 0}};
  scene.index_list = {1, 2, 2};
  AnimationRecord animation{};
  animation.first_channel = 0;
  animation.channel_count = 2;
  scene.animations = {animation};
  // Channels give the node and property first, the key count fourth, and the first key time and
  // first key value last. The rotation's 2 keys use times 0 and 1 and values 0 to 8, at 4 each;
  // the translation's use times 2 and 3 and values 8 to 14, at 3 each, so both lists are used
  // exactly.
  scene.channels = {{1, kChannelRotation, 0, 2, 0, 0}, {2, kChannelTranslation, 0, 2, 2, 8}};
  scene.key_times = {0, 1, 0.5f, 0.5f};
  scene.key_values = {0, 0, 0, 1, 0, 1, 0, 0, 1, 2, 3, 4, 5, 6};
  return scene;
}

// Range meshes 0 and 1 fit this count, and the case that names mesh 2 is refused.
constexpr size_t kMeshCount = 2;

// Each case is encoded first, since check_scene_contents takes payload bytes rather than a
// SceneContent.
Result<void> check_content(const SceneContent& scene) {
  const std::vector<uint8_t> payload = *encode_scene_payload(scene);
  return check_scene_contents(payload, kMeshCount);
}

}  // namespace

TEST(SceneContents, ASoundSceneIsAccepted) {
  EXPECT_TRUE(check_content(sound_scene()).ok());
  // A scene with no nodes, ranges or animations is accepted.
  EXPECT_TRUE(check_content(SceneContent{}).ok());
}

// The animation step sorts each channel's keys by time, so any stored order
// plays; only the values themselves must be numbers.
TEST(SceneContents, KeysInAnyTimeOrderAreAccepted) {
  const std::vector<float> orders[] = {
      {1, 0, 0.5f, 0.5f},     // the rotation's keys reversed
      {0, 1, 0.5f, -2},       // the translation's keys reversed
      {1, 0, 3, 3},           // equal times
      {-1, -5, 1e30f, -1e30f},
  };
  for (const std::vector<float>& times : orders) {
    SceneContent scene = sound_scene();
    scene.key_times = times;
    const Result<void> checked = check_content(scene);
    EXPECT_TRUE(checked.ok()) << times[0] << ", " << times[1] << ", " << times[2] << ", " << times[3] << ": "
                              << (checked.ok() ? "" : checked.error().message);
  }
}

TEST(SceneContents, EveryIndexTheFrameFollowsIsChecked) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* message;
    std::function<void(SceneContent&)> damage;
  };
  // Ends are reported as 64-bit sums, so a first entry of 0xFFFFFFFF plus a count of 2 reads
  // 4294967297 instead of wrapping to 1 and passing. Every entry of the index list is checked,
  // even an entry 3 that no range covers. The longer key values in the key-count case keep the
  // value check from failing first.
  const Case cases[] = {
      {"Scene range 1 lists the entries 2 to 4, past the 3 entries", [](SceneContent& s) { s.ranges[1].count = 2; }},
      {"Scene range 0 lists the entries 4294967295 to 4294967297",
       [](SceneContent& s) { s.ranges[0].first = 0xFFFFFFFFu; }},
      {"Scene range 1 shows mesh 2, but the model has 2 meshes", [](SceneContent& s) { s.ranges[1].mesh = 2; }},
      {"Entry 2 of the scene's node index list names node 1000, beyond the 3 nodes",
       [](SceneContent& s) { s.index_list[2] = 1000; }},
      {"Entry 3 of the scene's node index list names node 3", [](SceneContent& s) { s.index_list.push_back(3); }},
      {"Scene node 2 has the parent 7", [](SceneContent& s) { s.nodes[2].parent = 7; }},
      {"The parent links of scene node 0 form a cycle", [](SceneContent& s) { s.nodes[0].parent = 2; }},
      {"Scene animation 0 names the channels 1 to 3, past the 2 channels",
       [](SceneContent& s) { s.animations[0].first_channel = 1; }},
      {"Scene animation 1 names the channels 4294967295 to 4294967296", [](SceneContent& s) {
         // A second animation starting at the largest 32-bit channel, so its end needs 33 bits.
         AnimationRecord stray{};
         stray.first_channel = 0xFFFFFFFFu;
         stray.channel_count = 1;
         s.animations.push_back(stray);
       }},
      {"Channel 1 of scene animation 0 cannot be played: it animates node 1000, beyond the 3 nodes",
       [](SceneContent& s) { s.channels[1].node = 1000; }},
      {"Channel 0 of scene animation 0 cannot be played: it has no keys",
       [](SceneContent& s) { s.channels[0].key_count = 0; }},
      {"Channel 1 of scene animation 0 cannot be played: its key times end at 5, past the 4 key times",
       [](SceneContent& s) { s.channels[1].key_count = 3; s.key_values.resize(30); }},
      {"its key times end at 4294967297", [](SceneContent& s) { s.channels[1].first_key_time = 0xFFFFFFFFu; }},
      {"Channel 0 of scene animation 0 cannot be played: its key values end at 15, past the 14 key values",
       [](SceneContent& s) { s.channels[0].first_key_value = 7; }},
      {"its key values end at 4294967303", [](SceneContent& s) { s.channels[0].first_key_value = 0xFFFFFFFFu; }},
      // A rotation key takes 4 values: the translation's 6 values cannot hold 2 of them.
      {"Channel 1 of scene animation 0 cannot be played: its key values end at 16",
       [](SceneContent& s) { s.channels[1].property = kChannelRotation; }},
      {"its key 1 has a time that is not a finite number", [nan](SceneContent& s) { s.key_times[1] = nan; }},
      {"its key 0 has a time that is not a finite number", [inf](SceneContent& s) { s.key_times[0] = -inf; }},
      {"Channel 1 of scene animation 0 cannot be played: its key 1 has a value that is not a finite number",
       [nan](SceneContent& s) { s.key_values[13] = nan; }},
      {"Channel 0 of scene animation 0 cannot be played: its key 0 has a value that is not a finite number",
       [inf](SceneContent& s) { s.key_values[0] = inf; }},
      {"Channel 0 of scene animation 0 cannot be played: its key 1 is a rotation without a length",
       [](SceneContent& s) { s.key_values[5] = 0; }},
      // Its square is below the normal floats: the frame's length would be 0.
      {"its key 0 is a rotation without a length", [](SceneContent& s) { s.key_values[3] = 1e-30f; }},
      {"Scene node 1 has a transform value that is not a finite number",
       [nan](SceneContent& s) { s.nodes[1].rotation[2] = nan; }},
      {"Scene node 2 has a transform value that is not a finite number",
       [inf](SceneContent& s) { s.nodes[2].scale[0] = inf; }},
      {"Scene node 0 has a transform value that is not a finite number",
       [nan](SceneContent& s) { s.nodes[0].translation[1] = nan; }},
  };
  for (const Case& c : cases) {
    SceneContent scene = sound_scene();
    c.damage(scene);
    const Result<void> checked = check_content(scene);
    ASSERT_FALSE(checked.ok()) << c.message;
    EXPECT_NE(checked.error().message.find(c.message), std::string::npos) << checked.error().message;
  }
}

// The added channel lies past the only animation's two channels, so its node 1000 and its key
// ranges are never looked at.
TEST(SceneContents, OnlyChannelsAnAnimationNamesAreChecked) {
  SceneContent scene = sound_scene();
  scene.channels.push_back({1000, 0, 0, 0, 99, 99});
  EXPECT_TRUE(check_content(scene).ok());
}

TEST(SceneContents, ABrokenSectionIsAnErrorNotAStop) {
  std::vector<uint8_t> payload = *encode_scene_payload(sound_scene());
  SceneHeader header;
  // The header is copied out and back with memcpy rather than cast in place, as the byte vector
  // gives no guarantee of SceneHeader's alignment.
  std::memcpy(&header, payload.data(), sizeof header);
  header.sections[5].size += 2;  // key times no longer whole floats
  std::memcpy(payload.data(), &header, sizeof header);
  // A section size that is not a whole number of floats comes back as an error naming the section,
  // rather than ending the process.
  const Result<void> checked = check_scene_contents(payload, kMeshCount);
  ASSERT_FALSE(checked.ok());
  EXPECT_NE(checked.error().message.find("scene section key times"), std::string::npos) << checked.error().message;
}

TEST(ParentLinks, AForestIsAccepted) {
  EXPECT_TRUE(check_parent_links(nodes_with_parents({kNoParent, 0, 0, 2, kNoParent, 4})).ok());
  // Parents may come after their children in the list, as node 3 is parent of nodes 0 and 1 here.
  EXPECT_TRUE(check_parent_links(nodes_with_parents({3, 3, kNoParent, 2})).ok());
  EXPECT_TRUE(check_parent_links({}).ok());
}

TEST(ParentLinks, ALinkPastTheNodesOrACycleIsRefused) {
  struct Case {
    std::vector<NodeRecord> nodes;
    const char* message;
  };
  // The cycles tested are a node that is its own parent, a loop 1, 3, 2 hanging off a root, and a
  // loop 0, 1, 2 beside a separate root.
  const Case cases[] = {
      {nodes_with_parents({kNoParent, 2}), "Scene node 1 has the parent 2, beyond the 2 nodes of the scene"},
      {nodes_with_parents({0}), "The parent links of scene node 0 form a cycle"},
      {nodes_with_parents({kNoParent, 3, 1, 2}), "form a cycle"},
      {nodes_with_parents({1, 2, 0, kNoParent}), "form a cycle"},
  };
  for (const Case& c : cases) {
    const Result<void> checked = check_parent_links(c.nodes);
    ASSERT_FALSE(checked.ok()) << c.message;
    EXPECT_NE(checked.error().message.find(c.message), std::string::npos) << checked.error().message;
  }
}

TEST(FrameDataWorstCase, CountsConstantsMaterialsAndInstancesPerPath) {
  const RangeRecord ranges[] = {{0, 5, 0, 0}, {5, 2, 1, 0}};
  const size_t primitives[] = {3, 1};
  // The overlay's reserve after up to 7 bytes of padding.
  constexpr uint64_t kOverlay = 7 + kOverlayReserve;
  // Indexed: 408 + 2 x 16, then 128 per instance.
  EXPECT_EQ(frame_data_worst_case(ranges, primitives, 2, false), 408u + 32u + 7u * 128u + kOverlay);
  // Mesh shaders: a header and the instances again for every primitive.
  EXPECT_EQ(frame_data_worst_case(ranges, primitives, 2, true),
            408u + 32u + 3u * (16u + 5u * 128u) + (16u + 2u * 128u) + kOverlay);
  // A range whose mesh is past the primitive list adds nothing on the mesh-shader path, leaving
  // 408 plus 16 for the count of 1 passed.
  const RangeRecord stray[] = {{0, 4, 9, 0}};
  EXPECT_EQ(frame_data_worst_case(stray, primitives, 1, true), 424u + kOverlay);
}

TEST(FrameDataWorstCase, ASceneThatPassesTheSlotIsRefusedWithBothNumbers) {
  // A worst case equal to the slot passes; one byte more is refused.
  EXPECT_TRUE(check_frame_data_fits(0x800000).ok());
  const Result<void> refused = check_frame_data_fits(0x800001);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message,
            "The scene needs up to 8388609 bytes of frame data, more than the 8388608 bytes of a frame slot");
  // 65536 instances at 128 bytes fill the 8388608-byte slot on their own, before the 424 bytes of
  // constants.
  const RangeRecord crowd[] = {{0, 65536, 0, 0}};
  const size_t primitives[] = {1};
  EXPECT_FALSE(check_frame_data_fits(frame_data_worst_case(crowd, primitives, 1, false)).ok());
  // Draw data 20 KB short of the slot leaves too little room for the overlay.
  const uint32_t instances = (FRAME_SLOT_SIZE - 424 - 20000) / 128;
  const RangeRecord near_full[] = {{0, instances, 0, 0}};
  EXPECT_FALSE(check_frame_data_fits(frame_data_worst_case(near_full, primitives, 1, false)).ok());
  // Dropping kOverlayReserve / 128 instances gives back about the reserve in instance bytes, so
  // the reserve and its padding fit again.
  const RangeRecord with_room[] = {{0, instances - kOverlayReserve / 128, 0, 0}};
  EXPECT_TRUE(check_frame_data_fits(frame_data_worst_case(with_room, primitives, 1, false)).ok());
}
