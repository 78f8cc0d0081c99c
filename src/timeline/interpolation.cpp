#include "timeline/interpolation.hpp"

#include <cmath>

namespace {

glm::quat slerp(const glm::quat& a, glm::quat b, float s) {
  float d = glm::dot(a, b);
  if (d < 0.0f) {
    b = -b;
    d = -d;
  }
  // Nearly parallel: sin(theta) is too small to divide by, so blend linearly and normalise.
  if (d > 0.9995f) {
    const glm::quat r = a + (b - a) * s;
    return r / std::sqrt(glm::dot(r, r));
  }
  const float theta = std::acos(d);
  return (a * std::sin((1.0f - s) * theta) + b * std::sin(s * theta)) / std::sin(theta);
}

}  // namespace

float normalize_segment_time(float t, float t0, float t1) { return (t - t0) / (t1 - t0); }

float cosine_weight(float nt) {
  constexpr float kPi = 3.1415927f;
  return (1.0f - std::cos(kPi * nt)) * 0.5f;
}

glm::quat interpolate_linear(float nt, const glm::quat& a, const glm::quat& b) { return slerp(a, b, nt); }

glm::quat interpolate_cosine(float nt, const glm::quat& a, const glm::quat& b) {
  return slerp(a, b, cosine_weight(nt));
}
