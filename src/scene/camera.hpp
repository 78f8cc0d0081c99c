#pragma once

#include "assets/scene_resource.hpp"
#include "scene/world_matrices.hpp"

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <optional>
#include <span>

// Right-handed perspective, vertical field of view 40 degrees, near 0.1, far
// 1000, depth 0..1, Y negated for Vulkan's downward Y.
glm::mat4 projection_matrix(uint32_t width, uint32_t height);

struct Camera {
  glm::mat4 view;
  glm::mat4 inverse_view;
};

// The camera node's world matrix is camera-to-world.
Camera node_camera(const glm::mat4& world);
// Eye on a sphere round the origin, looking at it with +Y up.
Camera orbit_camera(float distance, float yaw, float pitch);

struct OrbitState {
  float distance = 5.0f;
  float yaw = 0.0f;
  float pitch = 0.0f;
};

// The first camera node (kind 1) carrying `name_hash`.
std::optional<uint32_t> find_camera_node(std::span<const NodeRecord> nodes, uint64_t name_hash);

// The camera node carrying `shot_hash` (its world matrix as camera-to-world),
// else the orbit camera: no shot, no such node, or no scene.
Camera choose_camera(std::optional<uint64_t> shot_hash, std::span<const NodeRecord> nodes, WorldMatrices& worlds,
                     const OrbitState& orbit);
