/*
 * Builds small test scenes in a few lines and supplies the reference they are checked against. It
 * provides node records with identity defaults, linear splines from (time, value) pairs, a world
 * matrix made by walking parents up to the root, and a byte-wise matrix comparison.
 */
#pragma once

// Small scenes built in a few lines: nodes, splines and a bit-exact matrix comparison.

#include "assets/scene_resource.hpp"
#include "scene/world_matrices.hpp"
#include "timeline/spline.hpp"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include <cstring>
#include <utility>
#include <vector>

// The rotation is copied in the order glm stores the vec4, x, y, z then w, so the default (0, 0,
// 0, 1) means no rotation.
inline NodeRecord node(uint32_t parent, glm::vec3 t = glm::vec3(0), glm::vec4 r = glm::vec4(0, 0, 0, 1),
                       glm::vec3 s = glm::vec3(1), uint32_t kind = 0, uint64_t name_hash = 0) {
  NodeRecord n{};
  n.parent = parent;
  n.kind = kind;
  std::memcpy(n.translation, &t[0], 12);
  std::memcpy(n.rotation, &r[0], 16);
  std::memcpy(n.scale, &s[0], 12);
  n.name_hash = name_hash;
  return n;
}

inline bool same_bits(const glm::mat4& a, const glm::mat4& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// The direct walk: collect the local matrices up to the root, multiply from the root down.
inline glm::mat4 walk_to_root(const std::vector<NodeRecord>& nodes, uint32_t k) {
  std::vector<glm::mat4> chain;
  for (uint32_t at = k;; at = nodes[at].parent) {
    chain.push_back(local_matrix(nodes[at]));
    if (nodes[at].parent == kNoParent) break;
  }
  glm::mat4 world = chain.back();
  // chain holds k first and the root last, so for a chain [k, p, root] this computes root * p and
  // then multiplies that by local(k).
  for (size_t i = chain.size() - 1; i-- > 0;) world = multiply(world, chain[i]);
  return world;
}

inline Vec3Spline vec3_spline(std::vector<std::pair<float, glm::vec3>> keys) {
  std::vector<Vec3SplineKey> out;
  for (auto& [t, v] : keys) out.push_back(Vec3SplineKey{t, v, Vec3KeyInterpolation::Linear});
  return spline_from_keys(out);
}

inline QuatSpline quat_spline(std::vector<std::pair<float, glm::quat>> keys) {
  std::vector<QuatSplineKey> out;
  for (auto& [t, q] : keys) out.push_back(QuatSplineKey{t, q, QuatKeyInterpolation::Linear});
  return spline_from_keys(out);
}
