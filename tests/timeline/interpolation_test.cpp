/*
 * Exercises the blend helpers that work between two keys. They map a time into a segment's 0..1
 * weight, blend scalars and vectors by step, linear and cosine, and slerp quaternions. They also
 * cover Catmull-Rom with uneven key spacing and three Bezier forms. Each expectation is a
 * hand-computed number, so a failure points at one helper's formula. Quaternions are compared
 * component by component within a tolerance, since slerp goes through trigonometry.
 */
#include "timeline/interpolation.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// q and -q are the same rotation but differ in every component, so callers must expect the exact
// sign the blend produces.
void expect_quat_near(const glm::quat& actual, const glm::quat& expected, float tolerance = 1e-6f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
  EXPECT_NEAR(actual.w, expected.w, tolerance);
}

const glm::quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);  // w, x, y, z
// A 90 degree turn about z: cos 45 and sin 45 sit in w and z.
const glm::quat kQuarterTurnZ(0.7071068f, 0.0f, 0.0f, 0.7071068f);

}  // namespace

TEST(Interpolation, NormalizedSegmentTime) {
  // (3 - 2) / (6 - 2) = 0.25. A zero-length segment gives 0 / 0 = NaN for a time on it and 1 / 0 =
  // inf for a time after it, so callers with keys sharing a time must cope with those values.
  EXPECT_FLOAT_EQ(normalize_segment_time(3.0f, 2.0f, 6.0f), 0.25f);
  EXPECT_TRUE(std::isnan(normalize_segment_time(5.0f, 5.0f, 5.0f)));
  EXPECT_TRUE(std::isinf(normalize_segment_time(6.0f, 5.0f, 5.0f)));
}

TEST(Interpolation, StepIsStrict) {
  // The first value holds only while the weight is strictly below the threshold, so 0.5 already
  // switches. A threshold of 0 switches at once, and a NaN weight fails the comparison and also
  // gives the second value.
  EXPECT_EQ(interpolate_step(0.49f, 0.5f, 1.0f, 2.0f), 1.0f);
  EXPECT_EQ(interpolate_step(0.5f, 0.5f, 1.0f, 2.0f), 2.0f);
  EXPECT_EQ(interpolate_step(0.0f, 0.0f, 1.0f, 2.0f), 2.0f);
  EXPECT_EQ(interpolate_step(NAN, 0.5f, 1.0f, 2.0f), 2.0f);
  EXPECT_EQ(interpolate_step(0.2f, 0.5f, glm::vec3(1.0f), glm::vec3(2.0f)), glm::vec3(1.0f));
}

TEST(Interpolation, LinearAndCosineBlends) {
  // 10 + 0.25 * (20 - 10) = 12.5.
  EXPECT_FLOAT_EQ(interpolate_linear(0.25f, 10.0f, 20.0f), 12.5f);
  EXPECT_FLOAT_EQ(interpolate_cosine(0.5f, 0.0f, 1.0f), 0.5f);
  // The cosine weight is (1 - cos(pi * 0.25)) / 2 = (1 - 0.7071068) / 2 = 0.1464466; at 0.5 it is
  // exactly 0.5 and at 1 it is 1.
  EXPECT_NEAR(interpolate_cosine(0.25f, 0.0f, 1.0f), 0.1464466f, 1e-6f);
  EXPECT_FLOAT_EQ(interpolate_cosine(1.0f, 3.0f, 7.0f), 7.0f);
  const glm::vec3 v = interpolate_linear(0.5f, glm::vec3(0.0f, 2.0f, -4.0f), glm::vec3(2.0f, 2.0f, 4.0f));
  EXPECT_EQ(v, glm::vec3(1.0f, 2.0f, 0.0f));
  const glm::vec3 c = interpolate_cosine(0.25f, glm::vec3(0.0f), glm::vec3(1.0f, 2.0f, 4.0f));
  EXPECT_NEAR(c.y, 2.0f * 0.1464466f, 1e-6f);
}

TEST(Interpolation, QuaternionSlerpTakesTheShorterArc) {
  // Halfway along a 90 degree turn is 45 degrees, whose half-angle gives cos 22.5 = 0.9238795 and
  // sin 22.5 = 0.3826834.
  const glm::quat expected(0.9238795f, 0.0f, 0.0f, 0.3826834f);
  expect_quat_near(interpolate_linear(0.5f, kIdentity, kQuarterTurnZ), expected);
  // -kQuarterTurnZ has a negative dot product with the identity, so the blend must flip it and
  // land on the same result as the positive one.
  expect_quat_near(interpolate_linear(0.5f, kIdentity, -kQuarterTurnZ), expected);
  expect_quat_near(interpolate_linear(0.0f, kIdentity, kQuarterTurnZ), kIdentity);
  expect_quat_near(interpolate_linear(1.0f, kIdentity, kQuarterTurnZ), kQuarterTurnZ);
  // The cosine kind eases the weight: at 0.25 it is 0.1464466 of the arc.
  const float angle = 0.1464466f * 0.5f * 1.5707964f;
  // The rotation angle is half of the quaternion angle, hence the 0.5 on the eased share of the pi
  // / 2 arc.
  expect_quat_near(interpolate_cosine(0.25f, kIdentity, kQuarterTurnZ),
                   glm::quat(std::cos(angle), 0.0f, 0.0f, std::sin(angle)));
}

TEST(Interpolation, NearlyParallelQuaternionsBlendLinearlyAndNormalise) {
  // dot = cos(1 degree) > 0.9995
  const float half = 0.5f * 0.017453292f;
  // b is a one degree turn about y, so the expected result is a plain component mix divided by its
  // length.
  const glm::quat b(std::cos(half), 0.0f, std::sin(half), 0.0f);
  // raw = a + (b - a) * 0.5 is not unit length; dividing by its length gives the expected result.
  const glm::quat raw = kIdentity + (b - kIdentity) * 0.5f;
  const glm::quat result = interpolate_linear(0.5f, kIdentity, b);
  expect_quat_near(result, raw / std::sqrt(glm::dot(raw, raw)));
  EXPECT_NEAR(glm::dot(result, result), 1.0f, 1e-6f);
  // Parallel inputs of different lengths show that the blend is normalised.
  expect_quat_near(interpolate_linear(0.5f, kIdentity, kIdentity * 2.0f), kIdentity);
}

TEST(Interpolation, CatmullRomScalesTangentsByKeySpacing) {
  // Keys at times 0, 1, 3, 4 with values equal to their times lie on one line. Only tangents
  // scaled to the two-unit middle segment keep the curve on that line, at 2 halfway.
  EXPECT_FLOAT_EQ(interpolate_catmull_rom(0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 3.0f, 3.0f, 4.0f, 4.0f), 2.0f);
  // Values 0, 0, 1, 1 on evenly spaced keys are symmetric about the middle of [1, 2], which gives
  // 0.5.
  EXPECT_FLOAT_EQ(interpolate_catmull_rom(0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 2.0f, 1.0f, 3.0f, 1.0f), 0.5f);
  // At both segment ends the curve passes through the inner keys' values 6 and 9, whatever the
  // outer keys hold.
  EXPECT_FLOAT_EQ(interpolate_catmull_rom(0.0f, 0.0f, 5.0f, 1.0f, 6.0f, 2.0f, 9.0f, 3.0f, 1.0f), 6.0f);
  EXPECT_FLOAT_EQ(interpolate_catmull_rom(1.0f, 0.0f, 5.0f, 1.0f, 6.0f, 2.0f, 9.0f, 3.0f, 1.0f), 9.0f);
  const glm::vec3 v =
      interpolate_catmull_rom(0.5f, 0.0f, glm::vec3(0.0f, 0.0f, 0.0f), 1.0f, glm::vec3(1.0f, 0.0f, 1.0f), 3.0f,
                              glm::vec3(3.0f, 1.0f, 1.0f), 4.0f, glm::vec3(4.0f, 1.0f, 1.0f));
  // Each component is the scalar curve of its own values.
  EXPECT_FLOAT_EQ(v.x, 2.0f);
  EXPECT_FLOAT_EQ(v.y, interpolate_catmull_rom(0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 3.0f, 1.0f, 4.0f, 1.0f));
  EXPECT_FLOAT_EQ(v.z, interpolate_catmull_rom(0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 3.0f, 1.0f, 4.0f, 1.0f));
}

TEST(Interpolation, BezierForms) {
  EXPECT_FLOAT_EQ(quadratic_bezier(0.5f, 0.0f, 1.0f, 0.0f), 0.5f);
  EXPECT_FLOAT_EQ(quadratic_bezier(0.5f, 0.0f, 1.0f, 2.0f), 1.0f);
  // The cubic with ends 0, 0 and controls 1, 1 is 3 * 0.25 * 0.5 + 3 * 0.5 * 0.25 = 0.75 at the
  // middle.
  EXPECT_FLOAT_EQ(cubic_bezier(0.5f, 0.0f, 1.0f, 1.0f, 0.0f), 0.75f);
  // With both ends at 0 the second control is mirrored to -1, so the two control terms cancel:
  // 0.375 - 0.375 = 0.
  EXPECT_FLOAT_EQ(mirrored_cubic_bezier(0.5f, 0.0f, 1.0f, 1.0f, 0.0f), 0.0f);
  // Every form starts at a and ends at b.
  for (float s : {0.0f, 1.0f}) {
    const float expected = s == 0.0f ? 3.0f : -2.0f;
    EXPECT_FLOAT_EQ(quadratic_bezier(s, 3.0f, 10.0f, -2.0f), expected);
    EXPECT_FLOAT_EQ(cubic_bezier(s, 3.0f, 10.0f, 7.0f, -2.0f), expected);
    EXPECT_FLOAT_EQ(mirrored_cubic_bezier(s, 3.0f, 10.0f, 7.0f, -2.0f), expected);
  }
  // Quaternions are blended per component, without normalising.
  const glm::quat q =
      cubic_bezier(0.5f, glm::quat(0, 0, 0, 0), glm::quat(1, 1, 1, 1), glm::quat(1, 1, 1, 1), glm::quat(0, 0, 0, 0));
  // Each component follows the scalar 0.75 above, so the result has length 1.5 instead of 1.
  expect_quat_near(q, glm::quat(0.75f, 0.75f, 0.75f, 0.75f));
}
