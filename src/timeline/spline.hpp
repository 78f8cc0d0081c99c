#pragma once

#include "common/result.hpp"
#include "timeline/config.hpp"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// How the segment that starts at a key is interpolated. The fields after
// `kind` are the payloads of the kinds that have one; the others are unused.
template <class T>
struct BasicKeyInterpolation {
  enum Kind : uint8_t { Step, Linear, Cosine, CatmullRom, Bezier, SplitBezier };

  Kind kind = Linear;
  // Step: the normalised segment time from which the next key's value holds.
  float threshold = 0.0f;
  // Bezier: the control of the key's own segment; mirrored about the key's
  // value it also shapes the end of the segment before it.
  T control{};
  // SplitBezier: `control_in` shapes the end of the segment before the key,
  // `control_out` the key's own segment.
  T control_in{};
  T control_out{};

  // Implicit, so that a kind without payload reads as a value: KeyInterpolation::Linear.
  BasicKeyInterpolation(Kind k = Linear) : kind(k) {}

  static BasicKeyInterpolation step(float threshold) {
    BasicKeyInterpolation interpolation(Step);
    interpolation.threshold = threshold;
    return interpolation;
  }
  static BasicKeyInterpolation bezier(const T& control) {
    BasicKeyInterpolation interpolation(Bezier);
    interpolation.control = control;
    return interpolation;
  }
  static BasicKeyInterpolation split_bezier(const T& control_in, const T& control_out) {
    BasicKeyInterpolation interpolation(SplitBezier);
    interpolation.control_in = control_in;
    interpolation.control_out = control_out;
    return interpolation;
  }
};

template <class T>
struct BasicSplineKey {
  float time = 0.0f;  // seconds of music
  T value{};
  // The segment from this key to the next; the last key's payload still
  // shapes the end of the segment before it.
  BasicKeyInterpolation<T> interpolation;
};

// Keys in non-decreasing time order, equal times in the order they were given.
// Segment i runs from keys[i] to keys[i + 1]. Built by spline_from_keys, read-only after that.
template <class T>
struct BasicSpline {
  std::vector<BasicSplineKey<T>> keys;
  // No key time is NaN, so a segment that brackets t strictly is the one the
  // search would find. Set by spline_from_keys.
  bool times_are_numbers = false;
};

// Scalar splines (the fade channel); 3-vector splines (node translation and
// scale) and quaternion splines (node rotation, x y z w).
using KeyInterpolation = BasicKeyInterpolation<float>;
using SplineKey = BasicSplineKey<float>;
using Spline = BasicSpline<float>;
using Vec3KeyInterpolation = BasicKeyInterpolation<glm::vec3>;
using Vec3SplineKey = BasicSplineKey<glm::vec3>;
using Vec3Spline = BasicSpline<glm::vec3>;
using QuatKeyInterpolation = BasicKeyInterpolation<glm::quat>;
using QuatSplineKey = BasicSplineKey<glm::quat>;
using QuatSpline = BasicSpline<glm::quat>;

// Sorts the keys by time with a stable merge sort. A NaN time does not break
// the sort, but where such a key ends up is unspecified.
template <class T>
BasicSpline<T> spline_from_keys(std::vector<BasicSplineKey<T>> keys);

// The value at time t: the segment holding t evaluated by its first key's
// interpolation; before the first key its value, at or after the last key its
// value. None for an empty spline, for a CatmullRom segment that lacks a key on
// either side, and for a NaN time or a NaN key time met by the search.
template <class T>
std::optional<T> sample_clamped(const BasicSpline<T>& spline, float t);

// The same value, trying first the segment `cursor` names and the one after
// it, and leaving in `cursor` the segment that held t: music that plays on
// finds its segment at once, a seek either way falls back to the search. Any
// cursor value is safe, a stale one only costs the search.
template <class T>
std::optional<T> sample_clamped(const BasicSpline<T>& spline, float t, size_t& cursor);

// The channel's keys in file order, each value text read as a number (0.0 when it is none).
std::vector<SplineKey> collect_channel_keys(const Channel& channel, const KeyInterpolation& interpolation);

// The scalar spline of the first channel named exactly `channel_name`;
// "Channel not found" when there is none.
Result<Spline> build_channel_spline(const Config& config, std::string_view channel_name,
                                    KeyInterpolation interpolation);

extern template BasicSpline<float> spline_from_keys(std::vector<BasicSplineKey<float>>);
extern template BasicSpline<glm::vec3> spline_from_keys(std::vector<BasicSplineKey<glm::vec3>>);
extern template BasicSpline<glm::quat> spline_from_keys(std::vector<BasicSplineKey<glm::quat>>);
extern template std::optional<float> sample_clamped(const BasicSpline<float>&, float);
extern template std::optional<glm::vec3> sample_clamped(const BasicSpline<glm::vec3>&, float);
extern template std::optional<glm::quat> sample_clamped(const BasicSpline<glm::quat>&, float);
extern template std::optional<float> sample_clamped(const BasicSpline<float>&, float, size_t&);
extern template std::optional<glm::vec3> sample_clamped(const BasicSpline<glm::vec3>&, float, size_t&);
extern template std::optional<glm::quat> sample_clamped(const BasicSpline<glm::quat>&, float, size_t&);
