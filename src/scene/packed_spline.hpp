#pragma once

#include "timeline/interpolation.hpp"
#include "timeline/spline.hpp"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Splines of Linear keys as the frame samples them: the key times of many
// splines one after another in one array, their values in another, so that
// sampling a few thousand splines a frame reads a few cache lines each instead
// of chasing one allocation per spline.
template <class T>
struct PackedSplines {
  std::vector<float> times;
  std::vector<T> values;
  // Rotations only, one per key: the slerp set-up from that key to the next,
  // which sampling would otherwise redo every frame. The last key's is unused.
  std::vector<SlerpArc> arcs;
};

// Where one spline's keys lie in its PackedSplines.
struct PackedSpline {
  uint32_t first_key = 0;
  uint32_t key_count = 0;
};

// Whether the spline can be packed: every key Linear and no key time NaN.
template <class T>
bool packs(const BasicSpline<T>& spline);

// Appends the keys of a spline for which packs() holds.
template <class T>
PackedSpline pack_spline(PackedSplines<T>& packed, const BasicSpline<T>& spline);

// Exactly sample_clamped(spline, t, cursor) of the spline that was packed,
// bit for bit, with the same use of the cursor.
template <class T>
std::optional<T> sample_packed(const PackedSplines<T>& packed, PackedSpline spline, float t, size_t& cursor);

extern template bool packs(const BasicSpline<glm::vec3>&);
extern template bool packs(const BasicSpline<glm::quat>&);
extern template PackedSpline pack_spline(PackedSplines<glm::vec3>&, const BasicSpline<glm::vec3>&);
extern template PackedSpline pack_spline(PackedSplines<glm::quat>&, const BasicSpline<glm::quat>&);
extern template std::optional<glm::vec3> sample_packed(const PackedSplines<glm::vec3>&, PackedSpline, float,
                                                       size_t&);
extern template std::optional<glm::quat> sample_packed(const PackedSplines<glm::quat>&, PackedSpline, float,
                                                       size_t&);
