/*
 * Builds scene payloads with the resource writer, seals them, and checks how animations_from_scene
 * turns each animation record's channel range into per-property splines with bindings, and how
 * animation_keys_* make linear keys. Channel records index into key time and key value arrays
 * shared by all channels. A range past its array ends the process with exit code 1, while a
 * payload that cannot be read gives no animations.
 */
#include "scene/model_animation.hpp"

#include "assets/resource_writer.hpp"

#include <gtest/gtest.h>

namespace {

AnimationRecord animation(uint32_t first_channel, uint32_t channel_count) {
  AnimationRecord record{};
  record.first_channel = first_channel;
  record.channel_count = channel_count;
  return record;
}

// Dereferences both results, so the content must encode and seal without error.
std::vector<uint8_t> scene_file(const SceneContent& content) {
  return *seal_resource("scene.gltf", *encode_scene_payload(content));
}

// Channels of property 0, 1, 0, 2 with two keys each, on nodes 5, 6, 7, 8.
SceneContent four_channel_scene() {
  SceneContent scene;
  scene.animations = {animation(0, 4)};
  scene.key_times = {0, 1};
  // Running offset into key_values. Translation and scale take 3 floats a key and rotation 4, so
  // the channels start at values 0, 6, 14 and 20, with 26 values in all.
  uint32_t value = 0;
  const uint32_t properties[] = {0, 1, 0, 2};
  for (uint32_t c = 0; c < 4; ++c) {
    // Fields in order: node, property, first key time, key count, a fifth field left at zero, and
    // first value.
    scene.channels.push_back({5 + c, properties[c], 0, 2, 0, value});
    // Each value equals its own index in key_values, so a sampled value shows where it was read
    // from.
    for (uint32_t k = 0; k < 2 * channel_value_width(properties[c]); ++k) scene.key_values.push_back(float(value + k));
    value += 2 * channel_value_width(properties[c]);
  }
  return scene;
}

}  // namespace

TEST(AnimationKeys, PairTimesWithConsecutiveValueGroupsAsLinearKeys) {
  const float times[] = {0.5f, 1.5f};
  const float values[] = {1, 2, 3, 4, 5, 6, 7, 8};
  const auto vec3 = animation_keys_vec3(times, std::span<const float>(values).first(6));
  ASSERT_EQ(vec3.size(), 2u);
  EXPECT_EQ(vec3[1].time, 1.5f);
  EXPECT_EQ(vec3[1].value, glm::vec3(4, 5, 6));
  EXPECT_EQ(vec3[1].interpolation.kind, Vec3KeyInterpolation::Linear);
  // Eight values give two groups of four for the two times.
  const auto quat = animation_keys_quat(times, values);
  ASSERT_EQ(quat.size(), 2u);
  // Stored x, y, z, w.
  EXPECT_EQ(quat[1].value.x, 5.0f);
  EXPECT_EQ(quat[1].value.y, 6.0f);
  EXPECT_EQ(quat[1].value.z, 7.0f);
  EXPECT_EQ(quat[1].value.w, 8.0f);
  // Fewer whole groups than times: one key per group.
  EXPECT_EQ(animation_keys_quat(times, std::span<const float>(values).first(7)).size(), 1u);
}

TEST(ModelAnimations, BindingsNumberSplinesPerPropertyInChannelOrder) {
  const auto file = scene_file(four_channel_scene());
  const auto animations = animations_from_scene(file);
  ASSERT_TRUE(animations.has_value());
  ASSERT_EQ(animations->size(), 1u);
  const ModelAnimation& a = (*animations)[0];
  EXPECT_EQ(a.translations.size(), 2u);
  EXPECT_EQ(a.rotations.size(), 1u);
  EXPECT_EQ(a.scales.size(), 1u);
  ASSERT_EQ(a.bindings.size(), 4u);
  // Each row is node, spline index within its property's list, and property; the second
  // translation channel gets spline 1.
  const uint32_t expected[4][3] = {{5, 0, 0}, {6, 0, 1}, {7, 1, 0}, {8, 0, 2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(a.bindings[i].node, expected[i][0]);
    EXPECT_EQ(a.bindings[i].spline, expected[i][1]);
    EXPECT_EQ(a.bindings[i].property, expected[i][2]);
  }
  // The second translation channel's keys start after the rotation's 8 values.
  EXPECT_EQ(a.translations[1].keys[0].value, glm::vec3(14, 15, 16));
  EXPECT_EQ(a.rotations[0].keys[1].value.w, 13.0f);
}

TEST(ModelAnimations, KeysComeOutSortedByTimeAndEqualTimesKeepStoredOrder) {
  SceneContent scene;
  scene.animations = {animation(0, 1)};
  // Property 7 is read as a translation, with four keys from time 0 and value 0.
  scene.channels = {{0, 7, 0, 4, 0, 0}};
  scene.key_times = {3, 1, 2, 1};
  for (int i = 0; i < 12; ++i) scene.key_values.push_back(float(i));
  const auto animations = animations_from_scene(scene_file(scene));
  const auto& keys = (*animations)[0].translations.at(0).keys;
  ASSERT_EQ(keys.size(), 4u);
  const float times[] = {1, 1, 2, 3};
  // With width 3, key i starts at value 3i. A stable sort orders times 3, 1, 2, 1 as keys 1, 3, 2,
  // 0, giving first values 3, 9, 6, 0.
  const float first_values[] = {3, 9, 6, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(keys[i].time, times[i]);
    EXPECT_EQ(keys[i].value.x, first_values[i]);
  }
}

TEST(ModelAnimations, EachRecordNumbersItsSplinesFromZeroAndEmptyRecordsStay) {
  SceneContent scene = four_channel_scene();
  // The second record covers channels 2 and 3 (translation and scale), each the first of its
  // property there, so both get spline 0. The third record is empty but still yields an animation.
  scene.animations = {animation(0, 2), animation(2, 2), animation(4, 0)};
  const auto animations = *animations_from_scene(scene_file(scene));
  ASSERT_EQ(animations.size(), 3u);
  EXPECT_EQ(animations[1].bindings[0].spline, 0u);
  EXPECT_EQ(animations[1].bindings[1].spline, 0u);
  EXPECT_EQ(animations[1].bindings[1].property, 2u);
  EXPECT_TRUE(animations[2].bindings.empty());
  EXPECT_TRUE(animations[2].translations.empty());
}

TEST(ModelAnimations, NoneWhenTheScenePayloadCannotBeRead) {
  std::vector<uint8_t> short_scene = scene_file({});
  // Truncating the sealed file leaves a payload that cannot be decoded, and a buffer of 100 zero
  // bytes likewise yields none.
  short_scene.resize(256 + 55);
  EXPECT_EQ(animations_from_scene(short_scene), std::nullopt);
  EXPECT_EQ(animations_from_scene(std::vector<uint8_t>(100)), std::nullopt);
}

TEST(ModelAnimationsDeathTest, ARangePastItsSectionStopsWithTheEndAndTheLength) {
  SceneContent scene = four_channel_scene();
  scene.animations = {animation(2, 3)};
  // Channels 2 to 4 are asked for but only four exist: the range ends at 5 against a length of 4.
  EXPECT_EXIT(animations_from_scene(scene_file(scene)), testing::ExitedWithCode(1), "channel range ends at 5, past the 4");

  scene = four_channel_scene();
  // Two keys from time 1 end at 3, past the two stored times.
  scene.channels[3].first_key_time = 1;
  EXPECT_EXIT(animations_from_scene(scene_file(scene)), testing::ExitedWithCode(1), "key time range ends at 3, past the 2");

  scene = four_channel_scene();
  // Dropping one value leaves 25, while the last channel ends at 26.
  scene.key_values.pop_back();
  EXPECT_EXIT(animations_from_scene(scene_file(scene)), testing::ExitedWithCode(1),
              "key value range ends at 26, past the 25");
}
