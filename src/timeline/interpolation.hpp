#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

// The formulas of the key interpolation kinds, for scalars, 3-vectors and
// quaternions (four floats; x, y, z, w). All arithmetic is single precision.
// nt and s are normalised segment times: 0 at the segment's first key, 1 at its
// second; a and b are the two keys' values, u and v control values.

// (t - t0) / (t1 - t0), unguarded: a zero-length segment gives NaN or infinity.
float normalize_segment_time(float t, float t0, float t1);

// The jump is strict: nt equal to the threshold (or NaN) already gives b.
template <class T>
T interpolate_step(float nt, float threshold, const T& a, const T& b) {
  return nt < threshold ? a : b;
}

template <class T>
T interpolate_linear(float nt, const T& a, const T& b) {
  return a * (1.0f - nt) + b * nt;
}
// Slerp along the shorter arc.
glm::quat interpolate_linear(float nt, const glm::quat& a, const glm::quat& b);

// The part of a slerp from a to b that does not depend on the blend weight,
// worked out once per key pair by callers that blend the same pair often.
struct SlerpArc {
  glm::quat end;  // b, or -b when that is the shorter arc
  float theta = 0.0f;
  float sin_theta = 0.0f;
  bool nearly_parallel = false;  // then a normalised linear blend replaces the arc
};
SlerpArc slerp_arc(const glm::quat& a, glm::quat b);
// interpolate_linear(s, a, b) is slerp_along(a, slerp_arc(a, b), s), bit for bit.
glm::quat slerp_along(const glm::quat& a, const SlerpArc& arc, float s);

// Weight (1 - cos(pi * nt)) / 2: zero slope at both keys.
float cosine_weight(float nt);

template <class T>
T interpolate_cosine(float nt, const T& a, const T& b) {
  const float w = cosine_weight(nt);
  return a * (1.0f - w) + b * w;
}
// Slerp with the eased weight.
glm::quat interpolate_cosine(float nt, const glm::quat& a, const glm::quat& b);

// Cubic Hermite value of the segment from (t1, y1) to (t2, y2), with tangents
// scaled by the time spans so that uneven key spacing keeps straight lines
// straight. Quaternions are blended per component and not normalised.
template <class T>
T interpolate_catmull_rom(float s, float t0, const T& y0, float t1, const T& y1, float t2, const T& y2, float t3,
                          const T& y3) {
  const T m0 = (y2 - y0) / (t2 - t0) * (t2 - t1);
  const T m1 = (y3 - y1) / (t3 - t1) * (t2 - t1);
  const float s2 = s * s;
  const float s3 = s2 * s;
  const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
  const float h10 = s3 - 2.0f * s2 + s;
  const float h01 = 3.0f * s2 - 2.0f * s3;
  const float h11 = s3 - s2;
  return y1 * h00 + m0 * h10 + y2 * h01 + m1 * h11;
}

template <class T>
T quadratic_bezier(float s, const T& a, const T& u, const T& b) {
  const float r = 1.0f - s;
  return u + (a - u) * (r * r) + (b - u) * (s * s);
}

template <class T>
T cubic_bezier(float s, const T& a, const T& u, const T& v, const T& b) {
  const float r = 1.0f - s;
  return a * (r * r * r) + (u * (r * r * s) + v * (r * s * s)) * 3.0f + b * (s * s * s);
}

// The incoming control v belongs to the next key's own segment; reflected
// through b it makes the tangent continuous across that key.
template <class T>
T mirrored_cubic_bezier(float s, const T& a, const T& u, const T& v, const T& b) {
  return cubic_bezier(s, a, u, b * 2.0f - v, b);
}
