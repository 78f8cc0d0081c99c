/*
 * Tests building splines from keys and sampling them. spline_from_keys sorts keys stably by time
 * and keeps keys with NaN times. sample_clamped holds the end values outside the keys and finds
 * the segment by a halving search or from a caller-held cursor. It blends with the kind stored on
 * the segment's first key and returns an empty optional for a time or segment it cannot evaluate.
 * build_channel_spline reads a named channel of the config into such a spline.
 */
#include "timeline/spline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <vector>

namespace {

// Every key gets the same interpolation, Linear unless given, and the spline is built through
// spline_from_keys so its keys come out sorted.
Spline spline_of(std::vector<std::pair<float, float>> time_values,
                 KeyInterpolation interpolation = KeyInterpolation::Linear) {
  std::vector<SplineKey> keys;
  for (const auto& [time, value] : time_values) keys.push_back(SplineKey{time, value, interpolation});
  return spline_from_keys(std::move(keys));
}

std::vector<float> times_of(const Spline& spline) {
  std::vector<float> times;
  for (const SplineKey& key : spline.keys) times.push_back(key.time);
  return times;
}

std::vector<float> values_of(const Spline& spline) {
  std::vector<float> values;
  for (const SplineKey& key : spline.keys) values.push_back(key.value);
  return values;
}

}  // namespace

TEST(SplineFromKeys, SortsByTimeKeepingTheOrderOfEqualTimes) {
  EXPECT_EQ(times_of(spline_of({{3, 0}, {1, 0}, {2, 0}})), (std::vector<float>{1, 2, 3}));
  // Values 20 and 40 share time 0 and keep their written order, as do 10, 30 and 50 at time 1,
  // which shows the sort is stable.
  EXPECT_EQ(values_of(spline_of({{1, 10}, {0, 20}, {1, 30}, {0, 40}, {1, 50}})),
            (std::vector<float>{20, 40, 10, 30, 50}));
  EXPECT_TRUE(spline_of({}).keys.empty());
}

TEST(SplineFromKeys, MatchesAStableSortOnManyTies) {
  // Odd sizes leave an unpaired run at the end of most merge passes.
  for (size_t count : {2u, 3u, 7u, 64u, 100u, 257u}) {
    std::vector<SplineKey> keys;
    for (size_t i = 0; i < count; ++i) {
      // Times are (i * 7919) % 13, so many keys share each of 13 times in scattered order. The
      // value records the input position, so order within a tie can be checked.
      keys.push_back(SplineKey{static_cast<float>((i * 7919) % 13), static_cast<float>(i), KeyInterpolation::Linear});
    }
    std::vector<SplineKey> expected = keys;
    // std::stable_sort with the same comparison on time is the reference the result must match key
    // by key.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const SplineKey& a, const SplineKey& b) { return a.time < b.time; });
    const Spline spline = spline_from_keys(keys);
    ASSERT_EQ(spline.keys.size(), count);
    for (size_t i = 0; i < count; ++i) {
      EXPECT_EQ(spline.keys[i].time, expected[i].time) << count << " " << i;
      EXPECT_EQ(spline.keys[i].value, expected[i].value) << count << " " << i;
    }
  }
}

TEST(SplineFromKeys, KeepsEveryKeyWhenTimesAreNaN) {
  // NaN times compare false with everything, so their place is not pinned. Sorting the values
  // checks only that all seven keys survive.
  const Spline spline = spline_of({{2, 0}, {NAN, 1}, {0, 2}, {NAN, 3}, {1, 4}, {-INFINITY, 5}, {INFINITY, 6}});
  std::vector<float> values = values_of(spline);
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<float>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(SplineFromKeys, BuildsVectorAndQuaternionSplines) {
  const Vec3Spline vectors = spline_from_keys(std::vector<Vec3SplineKey>{
      {2.0f, glm::vec3(2.0f), Vec3KeyInterpolation::Linear}, {1.0f, glm::vec3(1.0f), Vec3KeyInterpolation::Linear}});
  // Vector and quaternion keys go through the same builder and come out sorted by time like scalar
  // ones.
  ASSERT_EQ(vectors.keys.size(), 2u);
  EXPECT_EQ(vectors.keys[0].value, glm::vec3(1.0f));
  const QuatSpline rotations =
      spline_from_keys(std::vector<QuatSplineKey>{{1.0f, glm::quat(1, 0, 0, 0), QuatKeyInterpolation::Linear},
                                                  {0.0f, glm::quat(0, 1, 0, 0), QuatKeyInterpolation::Linear}});
  EXPECT_EQ(rotations.keys[0].value, glm::quat(0, 1, 0, 0));
}

TEST(SampleClamped, EmptyAndSingleKeySplines) {
  const Spline empty;
  // An empty spline has nothing to hold, so every time, finite or not, gives no value.
  for (float t : {-1.0f, 0.0f, 5.0f, NAN}) EXPECT_FALSE(sample_clamped(empty, t).has_value()) << t;
  const Spline single = spline_of({{3, 7}});
  // One key holds its value for any time, infinities included, but a NaN time still gives no
  // value.
  for (float t : {-1e30f, 0.0f, 3.0f, 4.0f, INFINITY}) EXPECT_EQ(sample_clamped(single, t), 7.0f) << t;
  EXPECT_FALSE(sample_clamped(single, NAN).has_value());
}

TEST(SampleClamped, HoldsTheEndValuesAndBlendsBetween) {
  const Spline spline = spline_of({{0, 10}, {2, 20}});
  // Inside [0, 2] the blend is linear: t = 0.5 is weight 0.25, giving 10 + 0.25 * 10 = 12.5.
  // Outside, 10 or 20 holds.
  const std::pair<float, float> cases[] = {{-5, 10}, {0, 10}, {0.5f, 12.5f}, {1, 15}, {2, 20}, {7, 20}};
  for (const auto& [t, value] : cases) EXPECT_EQ(sample_clamped(spline, t), value) << t;
  EXPECT_FALSE(sample_clamped(spline, NAN).has_value());
  const Spline three = spline_of({{0, 0}, {1, 10}, {3, 30}});
  EXPECT_EQ(sample_clamped(three, 1.0f), 10.0f);
  // Each segment is normalised on its own: t = 2 is halfway through [1, 3], giving 10 + 0.5 * 20 =
  // 20.
  EXPECT_EQ(sample_clamped(three, 2.0f), 20.0f);
}

TEST(SampleClamped, EvaluatesEachKindBetweenKeys) {
  const Spline step = spline_of({{0, 1}, {1, 2}, {2, 3}}, KeyInterpolation::step(0.5f));
  // With threshold 0.5 on [0, 1], t = 0.4 keeps the first value and t = 0.5 switches.
  EXPECT_EQ(sample_clamped(step, 0.4f), 1.0f);
  EXPECT_EQ(sample_clamped(step, 0.5f), 2.0f);
  // An exact hit on an inner key is its own segment at nt = 0; threshold 0 already gives the next value.
  const Spline step_zero = spline_of({{0, 1}, {1, 2}, {2, 3}}, KeyInterpolation::step(0.0f));
  EXPECT_EQ(sample_clamped(step_zero, 1.0f), 3.0f);
  // At t = 0 the first segment starts at weight 0 too, so threshold 0 gives 2, not the first key's
  // 1.
  EXPECT_EQ(sample_clamped(step_zero, 0.0f), 2.0f);

  const Spline cosine = spline_of({{0, 0}, {4, 1}}, KeyInterpolation::Cosine);
  // Over [0, 4], t = 1 is weight 0.25, whose cosine weight 0.1464466 matches the interpolation
  // test.
  EXPECT_NEAR(*sample_clamped(cosine, 1.0f), 0.1464466f, 1e-6f);
  EXPECT_FLOAT_EQ(*sample_clamped(cosine, 2.0f), 0.5f);
}

TEST(SampleClamped, CatmullRomNeedsAKeyOnEitherSide) {
  // A segment from key i to key i + 1 needs keys i - 1 and i + 2, so only [1, 2] can be evaluated.
  // Times at or past the first and last key hold their values. An exact hit on an inner key starts
  // that key's segment, so t = 1 gives 0 while t = 2 gives none.
  const Spline spline = spline_of({{0, 0}, {1, 0}, {2, 1}, {3, 1}}, KeyInterpolation::CatmullRom);
  EXPECT_EQ(sample_clamped(spline, -1.0f), 0.0f);
  EXPECT_EQ(sample_clamped(spline, 0.0f), 0.0f);
  EXPECT_FALSE(sample_clamped(spline, 0.5f).has_value());
  EXPECT_EQ(sample_clamped(spline, 1.0f), 0.0f);
  // Values 0, 0, 1, 1 at even spacing give 0.5 halfway, as in the scalar Catmull-Rom test.
  EXPECT_FLOAT_EQ(*sample_clamped(spline, 1.5f), 0.5f);
  EXPECT_FALSE(sample_clamped(spline, 2.0f).has_value());
  EXPECT_FALSE(sample_clamped(spline, 2.5f).has_value());
  EXPECT_EQ(sample_clamped(spline, 3.0f), 1.0f);
  EXPECT_EQ(sample_clamped(spline, 10.0f), 1.0f);
}

TEST(SampleClamped, BezierShapeDependsOnTheNextKey) {
  // First key Bezier with control 1, from 0 to 0 over [0, 1], sampled at the middle.
  struct Case {
    KeyInterpolation first;
    KeyInterpolation second;
    float expected;
  };
  // A non-Bezier next key makes the segment quadratic on the first key's outgoing control. A plain
  // Bezier next key adds its control mirrored, and a split Bezier next key adds its first control
  // as given. split_bezier's second control is the one used leaving its own key.
  const Case cases[] = {
      {KeyInterpolation::bezier(1.0f), KeyInterpolation::Linear, 0.5f},        // quadratic
      {KeyInterpolation::bezier(1.0f), KeyInterpolation::bezier(1.0f), 0.0f},  // cubic, next control mirrored to -1
      {KeyInterpolation::bezier(1.0f), KeyInterpolation::split_bezier(1.0f, 5.0f), 0.75f},  // cubic with control_in
      {KeyInterpolation::split_bezier(9.0f, 1.0f), KeyInterpolation::Step, 0.5f},  // control_out shapes the segment
      {KeyInterpolation::split_bezier(9.0f, 1.0f), KeyInterpolation::split_bezier(1.0f, 9.0f), 0.75f},
  };
  for (const Case& c : cases) {
    const Spline spline = spline_from_keys(std::vector<SplineKey>{{0.0f, 0.0f, c.first}, {1.0f, 0.0f, c.second}});
    // Each expectation is the matching free Bezier at 0.5 with ends 0, 0: quadratic 0.5, cubic
    // with controls 1 and -1 gives 0, and with 1 and 1 gives 0.75.
    EXPECT_FLOAT_EQ(*sample_clamped(spline, 0.5f), c.expected) << c.first.kind << " " << c.second.kind;
  }
}

TEST(SampleClamped, KeysSharingATime) {
  // The halving search meets key 2 first (mid = 0 + 5 / 2): its segment is the jump to key 3.
  const Spline run = spline_of({{0, 0}, {5, 1}, {5, 2}, {5, 3}, {10, 13}});
  EXPECT_EQ(sample_clamped(run, 5.0f), 3.0f);
  // 7.5 is halfway through [5, 10] from the last key of the run: 3 + 0.5 * 10 = 8.
  EXPECT_EQ(sample_clamped(run, 7.5f), 8.0f);
  // 2.5 is halfway through [0, 5] towards the first key of the run: 0 + 0.5 * 1 = 0.5.
  EXPECT_EQ(sample_clamped(run, 2.5f), 0.5f);
  // Keys 0, 5, 5 at 5: the hit on key 1 starts a zero-length segment; the later key's value holds.
  const Spline jump = spline_of({{0, 0}, {5, 1}, {5, 2}});
  EXPECT_EQ(sample_clamped(jump, 5.0f), 2.0f);
  // For these kinds only a finite value is required at the shared time, although the weight over a
  // zero-length segment is 0 / 0.
  for (const KeyInterpolation& kind :
       {KeyInterpolation(KeyInterpolation::Cosine), KeyInterpolation::bezier(4.0f), KeyInterpolation::step(0.5f)}) {
    const Spline spline = spline_of({{0, 0}, {5, 1}, {5, 2}, {9, 3}}, kind);
    const std::optional<float> value = sample_clamped(spline, 5.0f);
    ASSERT_TRUE(value.has_value()) << kind.kind;
    EXPECT_TRUE(std::isfinite(*value)) << kind.kind;
  }
}

TEST(SampleClamped, NaNKeyTimeMetByTheSearchGivesNone) {
  Spline spline;
  spline.keys = {{0.0f, 0.0f, KeyInterpolation::Linear},
                 {NAN, 1.0f, KeyInterpolation::Linear},
                 {2.0f, 2.0f, KeyInterpolation::Linear}};
  // The keys are assigned directly to skip the sort. The search must compare 0.5 with the NaN
  // time, which cannot be ordered, so no value comes back.
  EXPECT_FALSE(sample_clamped(spline, 0.5f).has_value());
}

TEST(SampleClamped, ACursorGivesTheSameValueAsTheSearch) {
  // Kinds that differ per segment, keys sharing times, and a CatmullRom segment without neighbours.
  const std::vector<SplineKey> keys = {
      {0, 0, KeyInterpolation::Linear},     {1, 5, KeyInterpolation::Cosine},    {1, 7, KeyInterpolation::step(0.3f)},
      {2, 1, KeyInterpolation::CatmullRom}, {3, 4, KeyInterpolation::bezier(9)}, {3, 2, KeyInterpolation::Linear},
      {3, 6, KeyInterpolation::Linear},     {5, 0, KeyInterpolation::CatmullRom}};
  const Spline spline = spline_from_keys(keys);
  // Playing on, exact key times, seeks back and forth, past both ends, NaN.
  const std::vector<float> times = {-1.0f, 0.0f, 0.25f, 0.5f, 0.99f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f, 4.9f,
                                    5.0f,  6.0f, 0.5f,  4.5f, 1.0f,  1.2f, NAN,  2.1f, 3.0f, 0.1f, 7.0f};
  // Starting cursors cover the first key, inner keys, the last key and indices far past the end up
  // to SIZE_MAX. Every one must give the same results as the search.
  for (size_t start : {size_t(0), size_t(3), size_t(6), size_t(7), size_t(100), SIZE_MAX}) {
    size_t cursor = start;
    for (float t : times) {
      const std::optional<float> expected = sample_clamped(spline, t);
      // The cursor is carried from one time to the next, as during playback, so each call starts
      // where the previous one left off.
      const std::optional<float> got = sample_clamped(spline, t, cursor);
      ASSERT_EQ(got.has_value(), expected.has_value()) << "t " << t << " from cursor " << start;
      if (expected) {
        // Values are compared bit for bit, so the cursor path must run the same arithmetic as the
        // search, not merely a close one.
        EXPECT_EQ(std::bit_cast<uint32_t>(*got), std::bit_cast<uint32_t>(*expected)) << "t " << t;
      }
    }
  }
  // The cursor follows the music: the next sample finds its segment at once.
  size_t cursor = 0;
  ASSERT_TRUE(sample_clamped(spline, 4.0f, cursor).has_value());
  // The keys at time 3 sort to indices 4, 5 and 6, with the key at 5 following at 7. t = 4
  // therefore lies in the segment starting at index 6, which the cursor now holds.
  EXPECT_EQ(cursor, 6u);
}

TEST(SampleClamped, ACursorNeverSkipsTheSearchOverNaNKeyTimes) {
  EXPECT_TRUE(spline_of({{0, 0}, {1, 1}}).times_are_numbers);
  // times_are_numbers is set while building and is false when a key time is NaN.
  EXPECT_FALSE(spline_of({{0, 0}, {NAN, 1}, {1, 1}}).times_are_numbers);
  // Only the search knows that this NaN sits in its way.
  Spline spline;
  spline.keys = {{0.0f, 0.0f, KeyInterpolation::Linear},
                 {1.0f, 1.0f, KeyInterpolation::Linear},
                 {NAN, 1.0f, KeyInterpolation::Linear},
                 {3.0f, 2.0f, KeyInterpolation::Linear}};
  size_t cursor = 0;
  // With the cursor at key 0, t = 0.5 lies in the first segment, yet the expected result is still
  // none, as the search gives.
  EXPECT_FALSE(sample_clamped(spline, 0.5f, cursor).has_value());
}

TEST(SampleClamped, VectorAndQuaternionSplines) {
  const Vec3Spline vectors =
      spline_from_keys(std::vector<Vec3SplineKey>{{0.0f, glm::vec3(0.0f, 2.0f, 4.0f), Vec3KeyInterpolation::Linear},
                                                  {2.0f, glm::vec3(2.0f, 2.0f, 0.0f), Vec3KeyInterpolation::Linear}});
  // Per component, (0, 2, 4) to (2, 2, 0) halfway is (1, 2, 2).
  EXPECT_EQ(sample_clamped(vectors, 1.0f), glm::vec3(1.0f, 2.0f, 2.0f));

  const glm::quat start(1, 0, 0, 0);
  const glm::quat stored_end(0.0f, 0.0f, 0.0f, 2.0f);  // not unit: the end value comes back as stored
  const QuatSpline rotations = spline_from_keys(
      std::vector<QuatSplineKey>{{0.0f, start, QuatKeyInterpolation::Linear},
                                 {1.0f, glm::quat(0.7071068f, 0, 0, 0.7071068f), QuatKeyInterpolation::Linear},
                                 {2.0f, stored_end, QuatKeyInterpolation::Linear}});
  // Between the identity and the quarter turn the blend is slerp, so halfway is the 45 degree
  // rotation of the interpolation test.
  const glm::quat middle = *sample_clamped(rotations, 0.5f);
  EXPECT_NEAR(middle.w, 0.9238795f, 1e-6f);
  EXPECT_NEAR(middle.z, 0.3826834f, 1e-6f);
  EXPECT_EQ(*sample_clamped(rotations, 5.0f), stored_end);
}

TEST(BuildChannelSpline, FindsTheFirstChannelOfExactlyThatName) {
  Config config;
  // With no channels the lookup fails with exactly this message.
  EXPECT_EQ(build_channel_spline(config, "camera_fade", KeyInterpolation::Linear).error().message, "Channel not found");
  // Names differing in case or by a space do not match. Of the two exact matches the first, with
  // value 1, is used.
  config.channels = {
      {"Camera_Fade", {{0.0f, "9"}}}, {" camera_fade", {{0.0f, "8"}}}, {"camera_fade ", {{0.0f, "7"}}},
      {"camera_fade", {{0.0f, "1"}}}, {"camera_fade", {{0.0f, "2"}}},
  };
  const Result<Spline> spline = build_channel_spline(config, "camera_fade", KeyInterpolation::Linear);
  ASSERT_TRUE(spline.ok());
  EXPECT_EQ(values_of(*spline), (std::vector<float>{1}));
  // A prefix of a name does not match either.
  EXPECT_EQ(build_channel_spline(config, "camera", KeyInterpolation::Linear).error().message, "Channel not found");
}

TEST(BuildChannelSpline, ParsesValuesAndSortsByTime) {
  Config config;
  // The bad text "1,5" yields 0 without an error, and the two keys at time 0 keep their written
  // order.
  config.channels = {{"fade", {{2.0f, "2E2"}, {0.0f, "+1e-3"}, {1.0f, "1,5"}, {0.0f, "-.5"}}}, {"empty", {}}};
  const Result<Spline> spline = build_channel_spline(config, "fade", KeyInterpolation::step(0.25f));
  ASSERT_TRUE(spline.ok());
  EXPECT_EQ(times_of(*spline), (std::vector<float>{0, 0, 1, 2}));
  EXPECT_EQ(values_of(*spline), (std::vector<float>{0.001f, -0.5f, 0.0f, 200.0f}));
  for (const SplineKey& key : spline->keys) {
    // Every key gets the interpolation passed in, threshold included.
    EXPECT_EQ(key.interpolation.kind, KeyInterpolation::Step);
    EXPECT_EQ(key.interpolation.threshold, 0.25f);
  }
  const Result<Spline> empty = build_channel_spline(config, "empty", KeyInterpolation::Linear);
  ASSERT_TRUE(empty.ok());
  // A channel with no keys is found and gives an empty spline, not an error.
  EXPECT_TRUE(empty->keys.empty());
}
