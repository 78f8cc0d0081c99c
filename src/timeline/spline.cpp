#include "timeline/spline.hpp"

#include "timeline/f32_text.hpp"
#include "timeline/interpolation.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// `a` goes before `b` unless a.time >= b.time; an unordered (NaN) pair counts
// as "before", which keeps the merge well defined.
template <class T>
bool goes_before(const BasicSplineKey<T>& a, const BasicSplineKey<T>& b) {
  return !(a.time >= b.time);
}

// Bottom-up merge sort between two buffers. Written out rather than
// std::stable_sort, whose contract a NaN time would break.
template <class T>
void merge_sort_by_time(std::vector<BasicSplineKey<T>>& keys) {
  const size_t n = keys.size();
  if (n < 2) return;
  std::vector<BasicSplineKey<T>> scratch(n);
  std::vector<BasicSplineKey<T>>* from = &keys;
  std::vector<BasicSplineKey<T>>* to = &scratch;
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t left = 0; left < n; left += 2 * width) {
      const size_t middle = std::min(left + width, n);
      const size_t right = std::min(left + 2 * width, n);
      size_t i = left;
      size_t j = middle;
      size_t out = left;
      while (i < middle && j < right) {
        // Only a key strictly before the left one may pass it: equal times keep their order.
        if (goes_before((*from)[j], (*from)[i])) {
          (*to)[out++] = std::move((*from)[j++]);
        } else {
          (*to)[out++] = std::move((*from)[i++]);
        }
      }
      while (i < middle) (*to)[out++] = std::move((*from)[i++]);
      while (j < right) (*to)[out++] = std::move((*from)[j++]);
    }
    std::swap(from, to);
  }
  if (from != &keys) keys = std::move(*from);
}

template <class T>
std::optional<T> end_value(const BasicSpline<T>& spline, float t) {
  const auto& keys = spline.keys;
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  return std::nullopt;
}

template <class T>
std::optional<T> evaluate_segment(const BasicSpline<T>& spline, size_t i, float t) {
  const auto& keys = spline.keys;
  const BasicSplineKey<T>& first = keys[i];
  const BasicSplineKey<T>& second = keys[i + 1];
  const T& a = first.value;
  const T& b = second.value;
  using Interpolation = BasicKeyInterpolation<T>;
  const bool has_neighbours = i > 0 && i + 2 < keys.size();
  if (first.interpolation.kind == Interpolation::CatmullRom && !has_neighbours) return end_value(spline, t);
  // Two keys at one time are a jump, reached only by an exact hit on the
  // first of them: the later key's value holds from that time on.
  if (first.time == second.time) return b;
  const float nt = normalize_segment_time(t, first.time, second.time);
  switch (first.interpolation.kind) {
    case Interpolation::Step:
      return interpolate_step(nt, first.interpolation.threshold, a, b);
    case Interpolation::Linear:
      return interpolate_linear(nt, a, b);
    case Interpolation::Cosine:
      return interpolate_cosine(nt, a, b);
    case Interpolation::CatmullRom: {
      const BasicSplineKey<T>& before = keys[i - 1];
      const BasicSplineKey<T>& after = keys[i + 2];
      return interpolate_catmull_rom(nt, before.time, before.value, first.time, a, second.time, b, after.time,
                                     after.value);
    }
    case Interpolation::Bezier:
    case Interpolation::SplitBezier: {
      const T& u = first.interpolation.kind == Interpolation::Bezier ? first.interpolation.control
                                                                     : first.interpolation.control_out;
      switch (second.interpolation.kind) {
        case Interpolation::Bezier:
          return mirrored_cubic_bezier(nt, a, u, second.interpolation.control, b);
        case Interpolation::SplitBezier:
          return cubic_bezier(nt, a, u, second.interpolation.control_in, b);
        default:
          return quadratic_bezier(nt, a, u, b);
      }
    }
  }
  return end_value(spline, t);
}

// The value at t by the halving search; `segment` is set when t falls inside one.
template <class T>
std::optional<T> search_and_sample(const BasicSpline<T>& spline, float t, size_t& segment) {
  const auto& keys = spline.keys;
  const size_t n = keys.size();
  if (n == 0) return std::nullopt;
  if (n == 1) return end_value(spline, t);

  // Halving search that stops at the first key whose time equals t, so that
  // among keys of one time the one the halving meets first is hit.
  size_t left = 0;
  size_t right = n;
  size_t size = n;
  while (left < right) {
    const size_t mid = left + size / 2;
    const float key_time = keys[mid].time;
    if (key_time < t) {
      left = mid + 1;
    } else if (key_time > t) {
      right = mid;
    } else if (key_time == t) {
      if (mid == n - 1) return end_value(spline, t);
      segment = mid;
      return evaluate_segment(spline, mid, t);
    } else {
      return std::nullopt;  // NaN on either side: there is no place for t among the keys
    }
    size = right - left;
  }
  if (left == 0 || left == n) return end_value(spline, t);
  segment = left - 1;
  return evaluate_segment(spline, left - 1, t);
}

}  // namespace

template <class T>
BasicSpline<T> spline_from_keys(std::vector<BasicSplineKey<T>> keys) {
  merge_sort_by_time(keys);
  const bool times_are_numbers =
      std::none_of(keys.begin(), keys.end(), [](const BasicSplineKey<T>& key) { return std::isnan(key.time); });
  return BasicSpline<T>{std::move(keys), times_are_numbers};
}

template <class T>
std::optional<T> sample_clamped(const BasicSpline<T>& spline, float t) {
  size_t segment = 0;
  return search_and_sample(spline, t, segment);
}

template <class T>
std::optional<T> sample_clamped(const BasicSpline<T>& spline, float t, size_t& cursor) {
  const auto& keys = spline.keys;
  // Strictly inside: an exact hit on a key time keeps the search's choice among equal times.
  if (spline.times_are_numbers) {
    for (size_t i = cursor; i < cursor + 2 && i + 1 < keys.size(); ++i) {
      if (keys[i].time < t && t < keys[i + 1].time) {
        cursor = i;
        return evaluate_segment(spline, i, t);
      }
    }
  }
  return search_and_sample(spline, t, cursor);
}

std::vector<SplineKey> collect_channel_keys(const Channel& channel, const KeyInterpolation& interpolation) {
  std::vector<SplineKey> keys;
  keys.reserve(channel.keys.size());
  for (const ChannelKey& key : channel.keys) {
    keys.push_back(SplineKey{key.time, parse_f32_text(key.value), interpolation});
  }
  return keys;
}

Result<Spline> build_channel_spline(const Config& config, std::string_view channel_name,
                                    KeyInterpolation interpolation) {
  const auto channel = std::find_if(config.channels.begin(), config.channels.end(),
                                    [&](const Channel& c) { return c.name == channel_name; });
  if (channel == config.channels.end()) return Error("Channel not found");
  return spline_from_keys(collect_channel_keys(*channel, interpolation));
}

template BasicSpline<float> spline_from_keys(std::vector<BasicSplineKey<float>>);
template BasicSpline<glm::vec3> spline_from_keys(std::vector<BasicSplineKey<glm::vec3>>);
template BasicSpline<glm::quat> spline_from_keys(std::vector<BasicSplineKey<glm::quat>>);
template std::optional<float> sample_clamped(const BasicSpline<float>&, float);
template std::optional<glm::vec3> sample_clamped(const BasicSpline<glm::vec3>&, float);
template std::optional<glm::quat> sample_clamped(const BasicSpline<glm::quat>&, float);
template std::optional<float> sample_clamped(const BasicSpline<float>&, float, size_t&);
template std::optional<glm::vec3> sample_clamped(const BasicSpline<glm::vec3>&, float, size_t&);
template std::optional<glm::quat> sample_clamped(const BasicSpline<glm::quat>&, float, size_t&);
