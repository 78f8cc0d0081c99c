/*
 * Plays ModelAnimation lists onto scene nodes. prepare_playback builds an AnimationPlayback with
 * one channel per binding, packing the splines it can and keeping the others to sample as they
 * stand. animate_nodes samples each binding at a time and writes the node's translation, rotation
 * or scale. Animations apply in list order, so a later binding overwrites an earlier one on the
 * same node and property. Bad binding indices and samples with no value stop the process, and keys
 * stored out of time order play as if sorted.
 */
#include "scene/node_animation.hpp"

#include "assets/resource_writer.hpp"
#include "scene_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Prepares a fresh playback on every call, so each play starts from new cursors; prepare_playback
// has to run before animate_nodes.
void play(std::span<const ModelAnimation> animations, float t, std::span<NodeRecord> nodes) {
  AnimationPlayback playback;
  prepare_playback(animations, playback);
  animate_nodes(animations, playback, t, nodes);
}

TEST(NodeAnimation, AnimationWritesEveryBindingAndTheLaterOneWins) {
  std::vector<NodeRecord> nodes = {node(kNoParent), node(0)};
  ModelAnimation first;
  first.translations.push_back(vec3_spline({{0, {0, 0, 0}}, {2, {2, 4, 6}}}));
  first.rotations.push_back(quat_spline({{0, glm::quat(2, 0, 0, 0)}}));  // w = 2: normalised to 1
  first.scales.push_back(vec3_spline({{0, {3, 3, 3}}}));
  // Bindings are node, spline index and property; property 0 is a translation.
  first.bindings = {{1, 0, 0}, {1, 0, kChannelRotation}, {0, 0, kChannelScale}};
  ModelAnimation second;
  second.translations.push_back(vec3_spline({{0, {9, 9, 9}}}));
  second.bindings = {{1, 0, 7}};  // any other property is a translation
  std::vector<ModelAnimation> animations = {first, second};

  // At t = 1 the first translation would be halfway, (1, 2, 3), but the second animation writes
  // node 1 after it.
  play(animations, 1.0f, nodes);
  EXPECT_EQ(glm::vec3(nodes[1].translation[0], nodes[1].translation[1], nodes[1].translation[2]),
            glm::vec3(9, 9, 9));
  // Rotation is stored x, y, z, w, so index 3 is w.
  EXPECT_EQ(nodes[1].rotation[3], 1.0f);
  EXPECT_EQ(nodes[0].scale[0], 3.0f);

  animations.pop_back();
  play(animations, 1.0f, nodes);
  // Without the overriding animation, the halfway translation's y, 4 / 2, shows through.
  EXPECT_EQ(nodes[1].translation[1], 2.0f);
}

// Splines of other kinds than the loader builds are sampled from the
// animation's own keys, still with a cursor kept per binding.
TEST(NodeAnimation, SplinesThatCannotBePackedAreSampledAsTheyStand) {
  // A step key is not linear, so this spline is not packed; the test expects its value to jump
  // from 0 to 8 at t = 1, half the segment.
  std::vector<Vec3SplineKey> keys = {{0, {0, 0, 0}, Vec3KeyInterpolation::step(0.5f)}, {2, {8, 8, 8}, Vec3KeyInterpolation::Linear}};
  ModelAnimation animation;
  animation.translations.push_back(spline_from_keys(keys));
  keys = {{0, {1, 1, 1}, Vec3KeyInterpolation::Cosine}, {2, {3, 3, 3}, Vec3KeyInterpolation::Linear}};
  animation.scales.push_back(spline_from_keys(keys));
  // Linear quaternion keys, so this is the one channel expected to pack.
  animation.rotations.push_back(quat_spline({{0, glm::quat(1, 0, 0, 0)}, {2, glm::quat(0, 0, 1, 0)}}));
  animation.bindings = {{0, 0, 0}, {0, 0, kChannelScale}, {0, 0, kChannelRotation}};
  const std::vector<ModelAnimation> animations = {animation};
  AnimationPlayback playback;
  prepare_playback(animations, playback);
  ASSERT_EQ(playback.channels.size(), 3u);
  EXPECT_FALSE(playback.channels[0].packed);
  EXPECT_FALSE(playback.channels[1].packed);
  EXPECT_TRUE(playback.channels[2].packed);

  std::vector<NodeRecord> nodes = {node(kNoParent)};
  // Times go forward and then back to 0.25, so the per-binding cursors must follow a backward
  // seek.
  for (const float t : {0.5f, 1.5f, 0.25f}) {
    animate_nodes(animations, playback, t, nodes);
    size_t cursor = 0;
    // A fresh cursor gives the reference cosine-blended scale at t.
    const glm::vec3 scale = *sample_clamped(animation.scales[0], t, cursor);
    EXPECT_EQ(nodes[0].translation[0], t < 1.0f ? 0.0f : 8.0f) << t;
    EXPECT_EQ(nodes[0].scale[1], scale.y) << t;
  }
}

TEST(NodeAnimation, AnimationStopsOnAnIndexOutOfRange) {
  std::vector<NodeRecord> nodes = {node(kNoParent)};
  ModelAnimation animation;
  animation.translations.push_back(vec3_spline({{0, {0, 0, 0}}}));
  animation.bindings = {{3, 0, 0}};
  // Binding node 3 exceeds the single node, and the message names the index and the count.
  EXPECT_DEATH(play(std::vector{animation}, 0.0f, nodes), "index out of bounds: animation binding node 3 of 1");
  animation.bindings = {{0, 1, 0}};
  EXPECT_DEATH(play(std::vector{animation}, 0.0f, nodes),
               "index out of bounds: animation binding translation spline 1 of 1");
  animation.bindings = {{0, 0, kChannelRotation}};
  EXPECT_DEATH(play(std::vector{animation}, 0.0f, nodes),
               "index out of bounds: animation binding rotation spline 0 of 0");
  animation.bindings = {{0, 0, 0}};
  // A NaN time yields no sample, and so does the empty spline below; both stop the process.
  EXPECT_DEATH(play(std::vector{animation}, std::nanf(""), nodes), "no value");
  animation.translations[0] = Vec3Spline{};
  EXPECT_DEATH(play(std::vector{animation}, 0.0f, nodes), "no value");
}

}  // namespace

// A channel's keys as the scene stores them, in any time order, play as the
// same keys stored in order: the splines are sorted (stably) before packing.
TEST(NodeAnimation, KeysStoredOutOfTimeOrderPlayAsTheSortedKeys) {
  struct Key {
    float time;
    float x;
  };
  // Two keys share time 0, a jump from 20 to 30 that only a stable sort keeps in this order.
  const std::vector<Key> sorted = {{-1, 10}, {0, 20}, {0, 30}, {2, 40}};
  const std::vector<std::vector<Key>> stored_orders = {
      {{2, 40}, {0, 20}, {0, 30}, {-1, 10}},  // reversed, equal times kept in stored order
      {{0, 20}, {2, 40}, {-1, 10}, {0, 30}},
  };
  const auto scene_of = [](const std::vector<Key>& keys) {
    SceneContent scene;
    AnimationRecord record{};
    record.channel_count = 1;
    scene.animations = {record};
    // Channel fields: node 0, translation, first time 0, key count, a zero, first value 0. Each
    // key then adds its x and two zeros.
    scene.channels = {{0, kChannelTranslation, 0, uint32_t(keys.size()), 0, 0}};
    for (const Key& key : keys) {
      scene.key_times.push_back(key.time);
      for (float v : {key.x, 0.0f, 0.0f}) scene.key_values.push_back(v);
    }
    return *encode_scene_payload(scene);
  };
  const std::vector<ModelAnimation> expected = build_model_animations(scene_of(sorted));
  for (const std::vector<Key>& keys : stored_orders) {
    const std::vector<ModelAnimation> animations = build_model_animations(scene_of(keys));
    // Times before the first key, on it, on the shared time, between keys and past the last one.
    for (float t : {-2.0f, -1.0f, -0.5f, 0.0f, 1.0f, 2.0f, 3.0f}) {
      std::vector<NodeRecord> want = {node(kNoParent)};
      std::vector<NodeRecord> got = {node(kNoParent)};
      play(expected, t, want);
      play(animations, t, got);
      EXPECT_EQ(got[0].translation[0], want[0].translation[0]) << "at " << t << " s, first stored key " << keys[0].time;
    }
  }
}
