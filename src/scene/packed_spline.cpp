/*
 * Stores Linear splines as ranges inside shared time, value and, for rotations, arc arrays, and
 * samples them with the same results as the general spline sampler. pack_spline appends one spline
 * and returns its range. sample_packed first tries the cursor's segment and the one after it, and
 * otherwise falls back to a halving search that repeats the general one step for step, including
 * how it picks among keys that share a time. Only the vec3 and quaternion forms are instantiated.
 */
#include "scene/packed_spline.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace {

// The keys of one spline, read out of the packed arrays.
template <class T>
struct Keys {
  const float* times;
  const T* values;
  const SlerpArc* arcs;
  size_t n;
};

template <class T>
Keys<T> keys_of(const PackedSplines<T>& packed, PackedSpline spline) {
  // A vec3 store has no arcs, so the pointer is null; only the quaternion linear_segment reads it.
  const SlerpArc* arcs = packed.arcs.empty() ? nullptr : packed.arcs.data() + spline.first_key;
  return {packed.times.data() + spline.first_key, packed.values.data() + spline.first_key, arcs, spline.key_count};
}

template <class T>
std::optional<T> end_value(const Keys<T>& keys, float t) {
  // Needs at least one key. With one key, a NaN t fails both comparisons and gives no value.
  if (t <= keys.times[0]) return keys.values[0];
  if (t >= keys.times[keys.n - 1]) return keys.values[keys.n - 1];
  return std::nullopt;
}

glm::vec3 linear_segment(const Keys<glm::vec3>& keys, size_t i, float nt) {
  return interpolate_linear(nt, keys.values[i], keys.values[i + 1]);
}

glm::quat linear_segment(const Keys<glm::quat>& keys, size_t i, float nt) {
  return slerp_along(keys.values[i], keys.arcs[i], nt);
}

template <class T>
T evaluate_segment(const Keys<T>& keys, size_t i, float t) {
  // Two keys at one time are a jump: the later key's value holds from that time on.
  if (keys.times[i] == keys.times[i + 1]) return keys.values[i + 1];
  // The time is mapped to its position within the segment before interpolating between the two
  // keys.
  return linear_segment(keys, i, normalize_segment_time(t, keys.times[i], keys.times[i + 1]));
}

// The halving search of the general spline, step for step, so that among keys
// of one time the same key is hit.
template <class T>
std::optional<T> search_and_sample(const Keys<T>& keys, float t, size_t& segment) {
  const size_t n = keys.n;
  // A spline with no keys has no value at any time.
  if (n == 0) return std::nullopt;
  if (n == 1) return end_value(keys, t);
  size_t left = 0;
  size_t right = n;
  size_t size = n;
  while (left < right) {
    // Size is tracked apart from right, as in the general search. For example, with 4 keys and t
    // between times[1] and times[2], mid 2 sets right 2, mid 1 sets left 2, and segment 1 is
    // sampled.
    const size_t mid = left + size / 2;
    const float key_time = keys.times[mid];
    if (key_time < t) {
      left = mid + 1;
    } else if (key_time > t) {
      right = mid;
    } else if (key_time == t) {
      // An exact hit on the last key is past every segment and takes the end value.
      if (mid == n - 1) return end_value(keys, t);
      segment = mid;
      return evaluate_segment(keys, mid, t);
    } else {
      return std::nullopt;
    }
    size = right - left;
  }
  // Left 0 means t lies before the first key and left n means it lies after the last, so both
  // clamp.
  if (left == 0 || left == n) return end_value(keys, t);
  segment = left - 1;
  return evaluate_segment(keys, left - 1, t);
}

}  // namespace

template <class T>
bool packs(const BasicSpline<T>& spline) {
  return spline.times_are_numbers &&
         std::all_of(spline.keys.begin(), spline.keys.end(), [](const BasicSplineKey<T>& key) {
           return key.interpolation.kind == BasicKeyInterpolation<T>::Linear;
         });
}

template <class T>
PackedSpline pack_spline(PackedSplines<T>& packed, const BasicSpline<T>& spline) {
  const PackedSpline range{static_cast<uint32_t>(packed.times.size()), static_cast<uint32_t>(spline.keys.size())};
  for (size_t i = 0; i < spline.keys.size(); ++i) {
    packed.times.push_back(spline.keys[i].time);
    packed.values.push_back(spline.keys[i].value);
    if constexpr (std::is_same_v<T, glm::quat>) {
      const bool last = i + 1 == spline.keys.size();
      // The last key gets an empty arc so that arcs stays one per key and indexes in step with
      // times and values.
      packed.arcs.push_back(last ? SlerpArc{} : slerp_arc(spline.keys[i].value, spline.keys[i + 1].value));
    }
  }
  return range;
}

template <class T>
std::optional<T> sample_packed(const PackedSplines<T>& packed, PackedSpline spline, float t, size_t& cursor) {
  const Keys<T> keys = keys_of(packed, spline);
  // Strictly inside: an exact hit on a key time keeps the search's choice among equal times.
  for (size_t i = cursor; i < cursor + 2 && i + 1 < keys.n; ++i) {
    if (keys.times[i] < t && t < keys.times[i + 1]) {
      // Storing the segment lets the next frame, usually a little later in time, hit the window
      // without a search.
      cursor = i;
      return evaluate_segment(keys, i, t);
    }
  }
  return search_and_sample(keys, t, cursor);
}

// These instantiations match the extern declarations in the header, so other files link to these
// copies.
template bool packs(const BasicSpline<glm::vec3>&);
template bool packs(const BasicSpline<glm::quat>&);
template PackedSpline pack_spline(PackedSplines<glm::vec3>&, const BasicSpline<glm::vec3>&);
template PackedSpline pack_spline(PackedSplines<glm::quat>&, const BasicSpline<glm::quat>&);
template std::optional<glm::vec3> sample_packed(const PackedSplines<glm::vec3>&, PackedSpline, float, size_t&);
template std::optional<glm::quat> sample_packed(const PackedSplines<glm::quat>&, PackedSpline, float, size_t&);
