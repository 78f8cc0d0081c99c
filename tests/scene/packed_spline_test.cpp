#include "scene/packed_spline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

template <class T>
bool same_sample(const std::optional<T>& a, const std::optional<T>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || std::memcmp(&*a, &*b, sizeof(T)) == 0;
}

template <class T>
std::string text(const std::optional<T>& value) {
  if (!value) return "none";
  std::string out;
  for (int i = 0; i < int(sizeof(T) / sizeof(float)); ++i) out += std::to_string((&(*value)[0])[i]) + " ";
  return out;
}

// Keys given as (time, value) in any order; the spline sorts them as the loader's do.
template <class T>
BasicSpline<T> linear(std::vector<std::pair<float, T>> keys) {
  std::vector<BasicSplineKey<T>> out;
  for (auto& [time, value] : keys) out.push_back({time, value, BasicKeyInterpolation<T>::Linear});
  return spline_from_keys(out);
}

// Times that play on, stop on key times, step over segments, seek back and
// leave the keyed range both ways.
const std::vector<float> kPlayedTimes = {-5,   0,    0.001f, 0.5f, 1,    1.25f, 1.5f,  2,    2.0001f, 2.5f, 3,
                                         3.5f, 4,    4.25f,  9,    2.75f, 1,    0.25f, -1,   3,       1.5f, 2,
                                         0.75f, 4,   100,    1,    1,    0.999f, kInf, -kInf, 2.2f, 1.0001f, 0};

// Every spline is sampled at every played time through two cursors, one for
// the general spline and one for its packed copy, packed after others so that
// its keys do not start at zero; both give the same bits and the same cursor.
template <class T>
void expect_same_as_general(const std::vector<BasicSpline<T>>& splines) {
  PackedSplines<T> packed;
  std::vector<PackedSpline> ranges;
  for (const auto& spline : splines) {
    ASSERT_TRUE(packs(spline));
    ranges.push_back(pack_spline(packed, spline));
  }
  for (size_t s = 0; s < splines.size(); ++s) {
    size_t general_cursor = 0;
    size_t packed_cursor = 0;
    for (size_t i = 0; i < kPlayedTimes.size(); ++i) {
      const float t = kPlayedTimes[i];
      const std::optional<T> expected = sample_clamped(splines[s], t, general_cursor);
      const std::optional<T> got = sample_packed(packed, ranges[s], t, packed_cursor);
      EXPECT_TRUE(same_sample(expected, got))
          << "spline " << s << ", time " << t << " (step " << i << "): " << text(expected) << "vs " << text(got);
      EXPECT_EQ(general_cursor, packed_cursor) << "spline " << s << ", step " << i;
    }
    // A cursor left far from the segment only costs the search.
    size_t stale = 1000;
    EXPECT_TRUE(same_sample(sample_clamped(splines[s], 1.5f), sample_packed(packed, ranges[s], 1.5f, stale)));
  }
}

TEST(PackedSpline, VectorsSampleBitForBitAsTheGeneralSpline) {
  using V = glm::vec3;
  expect_same_as_general<V>({
      linear<V>({{0, V(0.1f, 0.2f, 0.3f)}, {1, V(1.7f, -2.3f, 3.1f)}, {2.5f, V(4, 5, 6)}, {4, V(-1, 0.33f, 7)}}),
      linear<V>({{1, V(3, 1, 4)}}),
      linear<V>({}),
      // Equal times: a jump at 1 and three keys at 3, stored out of order.
      linear<V>({{3, V(7, 7, 7)}, {1, V(1, 1, 1)}, {0, V(0, 0, 0)}, {1, V(2, 2, 2)}, {3, V(5, 5, 5)},
                 {3, V(6, 6, 6)}, {4, V(9, 9, 9)}}),
      linear<V>({{1, V(1, 1, 1)}, {1, V(2, 2, 2)}}),
      // Values whose blend is not exact in single precision, and an infinite value.
      linear<V>({{0.3f, V(1e-7f, 1e7f, 0.1f)}, {0.7f, V(3e-5f, -1e6f, kInf)}, {2.9f, V(0.9f, 0.8f, 0.7f)}}),
      linear<V>({{-2, V(1, 2, 3)}, {0.001f, V(3, 2, 1)}, {0.002f, V(0, 0, 0)}, {1000, V(1, 1, 1)}}),
  });
}

TEST(PackedSpline, RotationsSampleBitForBitAsTheGeneralSpline) {
  using Q = glm::quat;  // w, x, y, z
  expect_same_as_general<Q>({
      // Apart, on opposite hemispheres (the shorter arc flips the sign), nearly parallel, unnormalised.
      linear<Q>({{0, Q(1, 0, 0, 0)}, {1, Q(0.7071f, 0, 0.7071f, 0)}, {2, Q(-0.5f, 0.5f, 0.5f, -0.5f)},
                 {3, Q(-0.5f, 0.5f, 0.5f, -0.5001f)}, {4, Q(2, 0.1f, 0, 0)}}),
      linear<Q>({{2, Q(0.2f, 0.3f, 0.4f, 0.5f)}}),
      linear<Q>({}),
      linear<Q>({{1, Q(1, 0, 0, 0)}, {0, Q(0, 1, 0, 0)}, {1, Q(0, 0, 1, 0)}, {3, Q(0, 0, 0, 1)}}),
      linear<Q>({{0.1f, Q(0.9f, 0.1f, 0.3f, 0.2f)}, {3.3f, Q(0.1f, -0.9f, 0.2f, 0.3f)}}),
  });
}

TEST(PackedSpline, OnlyLinearSplinesWithoutNaNTimesPack) {
  EXPECT_TRUE(packs(linear<glm::vec3>({{0, glm::vec3(1)}, {1, glm::vec3(2)}})));
  EXPECT_FALSE(packs(linear<glm::vec3>({{0, glm::vec3(1)}, {kNaN, glm::vec3(2)}})));
  std::vector<Vec3SplineKey> keys = {{0, glm::vec3(1), Vec3KeyInterpolation::Linear},
                                     {1, glm::vec3(2), Vec3KeyInterpolation::Cosine}};
  EXPECT_FALSE(packs(spline_from_keys(keys)));
}

}  // namespace
