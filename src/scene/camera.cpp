/*
 * Builds the matrices a frame renders with: a fixed perspective projection for an output size, and
 * a view taken either from a named camera node of the scene or from an orbit round the origin.
 * Each Camera carries both the view and its inverse.
 */
#include "scene/camera.hpp"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <cmath>

namespace {

// 1 / tan(20 degrees), far / (near - far) and near x far / (near - far), for
// near 0.1 and far 1000, as f32 bit patterns 0x402FD6AC, 0xBF800347, 0xBDCCD20B.
constexpr float kFocalScale = 2.7474775f;
constexpr float kDepthScale = -1.0001f;
constexpr float kDepthOffset = -0.10001f;

}  // namespace

glm::mat4 projection_matrix(uint32_t width, uint32_t height) {
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  glm::mat4 m(0.0f);
  // Dividing by aspect keeps pixels square, e.g. 1920x1080 gives aspect 1.778 and m[0][0] about
  // 1.545 against m[1][1] magnitude 2.747.
  m[0][0] = kFocalScale / aspect;
  m[1][1] = -kFocalScale;
  m[2][2] = kDepthScale;
  // Column 2, row 3 copies minus eye-space z into clip w, which makes the divide by w a
  // perspective divide.
  m[2][3] = -1.0f;
  m[3][2] = kDepthOffset;
  return m;
}

// The node's world matrix maps camera space to world space, so the view is its inverse and the
// world matrix itself is the inverse view.
Camera node_camera(const glm::mat4& world) { return Camera{glm::inverse(world), world}; }

Camera orbit_camera(float distance, float yaw, float pitch) {
  // Yaw 0 and pitch 0 put the eye at (0, 0, distance) on +Z; yaw turns it about Y.
  const glm::vec3 eye = distance * glm::vec3(-std::sin(yaw) * std::cos(pitch), std::sin(pitch),
                                             std::cos(yaw) * std::cos(pitch));
  const glm::vec3 up(0.0f, 1.0f, 0.0f);
  const glm::vec3 f = glm::normalize(glm::vec3(0.0f) - eye);
  // Pitch must stay short of plus or minus 90 degrees, where f is parallel to up and the cross
  // product is zero.
  const glm::vec3 s = glm::normalize(glm::cross(f, up));
  const glm::vec3 u = glm::cross(s, f);
  glm::mat4 view(1.0f);
  // Rows s, u and -f laid across the columns, the same layout glm::lookAt builds.
  view[0] = glm::vec4(s.x, u.x, -f.x, 0.0f);
  view[1] = glm::vec4(s.y, u.y, -f.y, 0.0f);
  view[2] = glm::vec4(s.z, u.z, -f.z, 0.0f);
  view[3] = glm::vec4(-glm::dot(s, eye), -glm::dot(u, eye), glm::dot(f, eye), 1.0f);
  return Camera{view, glm::inverse(view)};
}

std::optional<uint32_t> find_camera_node(std::span<const NodeRecord> nodes, uint64_t name_hash) {
  for (size_t i = 0; i < nodes.size(); ++i) {
    // The first match in node order wins when several camera nodes share a hash.
    if (nodes[i].kind == kNodeKindCamera && nodes[i].name_hash == name_hash) return static_cast<uint32_t>(i);
  }
  return std::nullopt;
}

Camera choose_camera(std::optional<uint64_t> shot_hash, std::span<const NodeRecord> nodes, WorldMatrices& worlds,
                     const OrbitState& orbit) {
  if (shot_hash) {
    if (auto node = find_camera_node(nodes, *shot_hash)) return node_camera(world_matrix(worlds, nodes, *node));
  }
  return orbit_camera(orbit.distance, orbit.yaw, orbit.pitch);
}
