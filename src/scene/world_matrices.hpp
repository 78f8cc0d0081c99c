#pragma once

#include "assets/scene_resource.hpp"
#include "scene/matrix_columns.hpp"
#include "scene/model_animation.hpp"

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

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

// World matrices computed on demand: a node's world matrix is its parent's
// world matrix times its local matrix, the same product in the same order as
// multiplying the chain from the root down. A node that no animation drives
// keeps its local matrix for as long as the scene stays; a node that moves
// (driven, or below a driven node) has its world matrix computed anew every
// frame, every other node keeps it from the frame it was first asked for.
struct WorldMatrices {
  std::vector<glm::mat4> matrices;
  std::vector<glm::mat4> locals;   // per node that no animation drives: its local matrix
  std::vector<uint32_t> parents;   // per node: its parent, kept apart from the node's other fields
  std::vector<uint8_t> driven;     // per node: 1 when an animation binding writes it
  std::vector<uint8_t> state;      // per node: not yet, on the current chain, done
  std::vector<uint32_t> moving;    // the nodes whose world matrix is redone every frame
  std::vector<uint32_t> chain;     // scratch: the nodes above the one asked for
};

// Starts over for `nodes` as `animations` drive them, every matrix not yet
// computed; keeps the capacity of every list. A node on a parent chain that
// leaves the list or loops counts as moving, so that asking for it stops the
// program as before.
void reset_world_matrices(WorldMatrices& worlds, std::span<const NodeRecord> nodes,
                          std::span<const ModelAnimation> animations);
// Starts the next frame over the same nodes, animated anew.
void next_frame_world_matrices(WorldMatrices& worlds);
// A parent index out of range or a cycle of parent links stops the program.
const glm::mat4& world_matrix(WorldMatrices& worlds, std::span<const NodeRecord> nodes, uint32_t node);
