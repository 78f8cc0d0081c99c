#pragma once

#include "assets/scene_resource.hpp"
#include "model/model_animation.hpp"
#include "frame_data.h"

#include <glm/mat4x4.hpp>

#include <chrono>
#include <cstring>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The CPU side of a frame: music time, node animation, world matrices, the
// instance and draw lists, the camera, the projection and the constant block.
// Nothing here touches the GPU.

// The demo ends after the frame whose music time is past this.
constexpr float kDemoEndSeconds = 100.0f;

// A duration as the frame reads it: whole seconds as f32 plus the rest as f32 nanoseconds / 1e9.
float f32_seconds(std::chrono::nanoseconds position);
inline bool demo_over(float music_time) { return music_time > kDemoEndSeconds; }

// Four floats in one register. GCC vector arithmetic works lane by lane with
// the same IEEE operations as scalar code, so the results are those of the
// scalar formulas; on x86-64 it is plain SSE2.
using Float4 = float __attribute__((vector_size(16)));

// A 4x4 matrix as its four columns.
struct Columns {
  Float4 c[4];
};

inline Columns columns_of(const glm::mat4& m) {
  Columns out;
  std::memcpy(&out, &m[0][0], sizeof(out));
  return out;
}
inline glm::mat4 matrix_of(const Columns& m) {
  glm::mat4 out;
  std::memcpy(&out[0][0], &m, sizeof(m));
  return out;
}

// a x b with each column summed as glm sums it, a0*b.x + a1*b.y + a2*b.z +
// a3*b.w from left to right, so the bits are glm's. The one product that
// world matrices and instance transforms go through.
inline Columns multiply(const Columns& a, const Columns& b) {
  Columns out;
  for (int k = 0; k < 4; ++k) {
    const Float4 col = b.c[k];
    out.c[k] = a.c[0] * __builtin_shufflevector(col, col, 0, 0, 0, 0) +
               a.c[1] * __builtin_shufflevector(col, col, 1, 1, 1, 1) +
               a.c[2] * __builtin_shufflevector(col, col, 2, 2, 2, 2) +
               a.c[3] * __builtin_shufflevector(col, col, 3, 3, 3, 3);
  }
  return out;
}
inline glm::mat4 multiply(const glm::mat4& a, const glm::mat4& b) {
  return matrix_of(multiply(columns_of(a), columns_of(b)));
}

// Local matrix T x R x S of a node; the quaternion (x, y, z, w) is used as
// stored. Column by column: the diagonal's 1 (or 0) plus twice a sum of two
// products, times the column's scale; the same operations as the textbook
// formula, three rows at a time.
inline Columns local_columns(const NodeRecord& node) {
  Float4 q;
  std::memcpy(&q, node.rotation, sizeof(q));
  const Float4 n = -q;
  const auto sum = [&](Float4 a, Float4 b, Float4 c, Float4 d) { return a * b + c * d; };
  Columns m;
  m.c[0] = (Float4{1, 0, 0, 0} + Float4{-2, 2, 2, 0} * sum(__builtin_shufflevector(q, q, 1, 0, 0, 3),
                                                           __builtin_shufflevector(q, q, 1, 1, 2, 3),
                                                           __builtin_shufflevector(q, n, 2, 3, 7, 3),
                                                           __builtin_shufflevector(q, q, 2, 2, 1, 3))) *
           node.scale[0];
  m.c[1] = (Float4{0, 1, 0, 0} + Float4{2, -2, 2, 0} * sum(__builtin_shufflevector(q, q, 0, 0, 1, 3),
                                                           __builtin_shufflevector(q, q, 1, 0, 2, 3),
                                                           __builtin_shufflevector(q, n, 7, 2, 3, 3),
                                                           __builtin_shufflevector(q, q, 2, 2, 0, 3))) *
           node.scale[1];
  m.c[2] = (Float4{0, 0, 1, 0} + Float4{2, 2, -2, 0} * sum(__builtin_shufflevector(q, q, 0, 1, 0, 3),
                                                           __builtin_shufflevector(q, q, 2, 2, 0, 3),
                                                           __builtin_shufflevector(q, n, 3, 7, 1, 3),
                                                           __builtin_shufflevector(q, q, 1, 0, 1, 3))) *
           node.scale[2];
  m.c[3] = Float4{node.translation[0], node.translation[1], node.translation[2], 1};
  return m;
}
inline glm::mat4 local_matrix(const NodeRecord& node) { return matrix_of(local_columns(node)); }

// A child's world matrix: its parent's world matrix times its local matrix.
inline glm::mat4 child_world_matrix(const glm::mat4& parent_world, const NodeRecord& node) {
  return matrix_of(multiply(columns_of(parent_world), local_columns(node)));
}

// Samples every binding at t, in animation and binding order, into `nodes`
// (a later binding wins); sampled rotations are normalised. `cursors` keeps
// per binding the key segment it sampled last, kept from frame to frame. A
// node or spline index out of range, or a spline without keys, stops the program.
void animate_nodes(std::span<const ModelAnimation> animations, float t, std::span<NodeRecord> nodes,
                   std::vector<size_t>& cursors);

// World matrices computed on demand and kept for the rest of the frame: a
// node's world matrix is its parent's world matrix times its local matrix, the
// same product in the same order as multiplying the chain from the root down.
struct WorldMatrices {
  std::vector<glm::mat4> matrices;
  std::vector<uint8_t> state;    // per node: not yet, on the current chain, done
  std::vector<uint32_t> chain;   // scratch: the nodes above the one asked for
};

// Starts a frame over `nodes`; keeps the capacity of every list.
void reset_world_matrices(WorldMatrices& worlds, size_t node_count);
// A parent index out of range or a cycle of parent links stops the program.
const glm::mat4& world_matrix(WorldMatrices& worlds, std::span<const NodeRecord> nodes, uint32_t node);

// The first camera node (kind 1) carrying `name_hash`.
std::optional<uint32_t> find_camera_node(std::span<const NodeRecord> nodes, uint64_t name_hash);

// One group of instances of one mesh, drawn together.
struct DrawRecord {
  uint32_t mesh;            // index into the model's meshes
  uint32_t first_instance;  // into the instance list
  uint32_t instance_count;
};

// Appends, per index-list entry of every range in range order, the entry's
// node (its world matrix computed), and one draw per range. A range past the
// index list or a node index out of range stops the program.
void build_instances(std::span<const RangeRecord> ranges, std::span<const uint32_t> index_list,
                     std::span<const NodeRecord> nodes, WorldMatrices& worlds, std::vector<uint32_t>& instance_nodes,
                     std::vector<DrawRecord>& draw_records);

// The instances of a frame in draw order: instance i shows node nodes[i],
// whose world matrix is worlds[nodes[i]]. The matrices are read where they
// were computed, not copied into a list of their own.
struct InstanceList {
  std::span<const uint32_t> nodes;
  std::span<const glm::mat4> worlds;
};

// Per-frame lists kept by the renderer so that their capacity is reused.
struct FrameLists {
  std::vector<NodeRecord> animated_nodes;
  std::vector<size_t> spline_cursors;
  WorldMatrices worlds;
  std::vector<uint32_t> instance_nodes;
  std::vector<DrawRecord> draw_records;
};

inline InstanceList instance_list(const FrameLists& lists) {
  return InstanceList{lists.instance_nodes, lists.worlds.matrices};
}

// The scene part of a frame: copies the nodes, animates them at t and fills
// the instance and draw lists.
void update_scene(std::span<const NodeRecord> nodes, std::span<const RangeRecord> ranges,
                  std::span<const uint32_t> index_list, std::span<const ModelAnimation> animations, float t,
                  FrameLists& lists);
void clear_scene(FrameLists& lists);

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

// The camera node carrying `shot_hash` (its world matrix as camera-to-world),
// else the orbit camera: no shot, no such node, or no scene.
Camera choose_camera(std::optional<uint64_t> shot_hash, std::span<const NodeRecord> nodes, WorldMatrices& worlds,
                     const OrbitState& orbit);

struct FrameInputs {
  float elapsed_time = 0.0f;
  float fade = 1.0f;
  uint32_t width = 0;
  uint32_t height = 0;
  Camera camera{};
};

FrameConstants frame_constants(const FrameInputs& inputs);

// Column-major, column 0 first.
void store_matrix(float (&out)[16], const glm::mat4& matrix);
glm::mat4 load_matrix(const float (&in)[16]);

// 408 + 16 x material count: where the draw data starts.
uint32_t draw_data_start(size_t material_count);

// Post-processing workgroups of 8 x 8 pixels covering the extent.
struct DispatchSize {
  uint32_t x, y, z;
};
DispatchSize post_processing_dispatch(uint32_t width, uint32_t height);
