/*
 * Quaternion slerp split into a per-pair arc and a per-weight blend, plus the segment time and
 * cosine easing the templated interpolators share.
 */
#include "timeline/interpolation.hpp"

#include <cmath>

namespace {

glm::quat slerp(const glm::quat& a, const glm::quat& b, float s) { return slerp_along(a, slerp_arc(a, b), s); }

}  // namespace

SlerpArc slerp_arc(const glm::quat& a, glm::quat b) {
  float d = glm::dot(a, b);
  // Flipping b into a's hemisphere picks the shorter arc, since b and -b are the same rotation.
  if (d < 0.0f) {
    b = -b;
    d = -d;
  }
  // Nearly parallel: sin(theta) is too small to divide by, so blend linearly and normalise.
  if (d > 0.9995f) return SlerpArc{b, 0.0f, 0.0f, true};
  const float theta = std::acos(d);
  return SlerpArc{b, theta, std::sin(theta), false};
}

glm::quat slerp_along(const glm::quat& a, const SlerpArc& arc, float s) {
  if (arc.nearly_parallel) {
    const glm::quat r = a + (arc.end - a) * s;
    return r / std::sqrt(glm::dot(r, r));
  }
  // Slerp weights sin((1 - s) theta) and sin(s theta) over sin(theta); at s = 0.5 both equal
  // sin(theta / 2) / sin(theta).
  return (a * std::sin((1.0f - s) * arc.theta) + arc.end * std::sin(s * arc.theta)) / arc.sin_theta;
}

float normalize_segment_time(float t, float t0, float t1) { return (t - t0) / (t1 - t0); }

float cosine_weight(float nt) {
  constexpr float kPi = 3.1415927f;
  return (1.0f - std::cos(kPi * nt)) * 0.5f;
}

glm::quat interpolate_linear(float nt, const glm::quat& a, const glm::quat& b) { return slerp(a, b, nt); }

glm::quat interpolate_cosine(float nt, const glm::quat& a, const glm::quat& b) {
  return slerp(a, b, cosine_weight(nt));
}
