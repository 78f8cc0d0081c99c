/*
 * Computes node world matrices lazily, parent before child. reset_world_matrices runs once per
 * node list and animation set: it caches parent links and undriven local matrices, then sorts
 * nodes into those redone every frame and those kept. next_frame_world_matrices reopens only the
 * moving nodes, and world_matrix fills a node and any missing ancestors on request. worlds.state
 * serves as sort scratch during reset and as per-node progress afterwards.
 */
#include "scene/world_matrices.hpp"

#include "common/fatal.hpp"
#include "scene/index_bounds.hpp"

#include <string>

namespace {

// Per-node progress of world_matrix; meeting a node already marked kOnChain while climbing means
// the parent links loop.
enum : uint8_t { kNotYet = 0, kOnChain = 1, kDone = 2 };
// While sorting nodes into those that move and those that stay.
enum : uint8_t { kUnsorted = 0, kWalked = 1, kMoves = 2, kStays = 3 };

// The node's world matrix from its parent's, which is done.
glm::mat4 world_below(const WorldMatrices& worlds, std::span<const NodeRecord> nodes, uint32_t node) {
  const uint32_t parent = worlds.parents[node];
  // A driven node's local matrix is rebuilt from its current animated fields; any other node uses
  // the one cached at reset.
  const Columns local = worlds.driven[node] ? local_columns(nodes[node]) : columns_of(worlds.locals[node]);
  if (parent == kNoParent) return matrix_of(local);
  return matrix_of(multiply(columns_of(worlds.matrices[parent]), local));
}

}  // namespace

void reset_world_matrices(WorldMatrices& worlds, std::span<const NodeRecord> nodes,
                          std::span<const ModelAnimation> animations) {
  const size_t count = nodes.size();
  worlds.matrices.resize(count);
  worlds.locals.resize(count);
  worlds.parents.resize(count);
  worlds.driven.assign(count, 0);
  for (const ModelAnimation& animation : animations) {
    for (const AnimationBinding& binding : animation.bindings) {
      // Bindings naming a node past the list mark nothing.
      if (binding.node < count) worlds.driven[binding.node] = 1;
    }
  }
  for (size_t k = 0; k < count; ++k) {
    worlds.parents[k] = nodes[k].parent;
    if (!worlds.driven[k]) worlds.locals[k] = local_matrix(nodes[k]);
  }

  // Which nodes move: walk up to a root or a node already sorted, then sort
  // the walked nodes from the top down.
  std::vector<uint8_t>& sort = worlds.state;
  sort.assign(count, kUnsorted);
  worlds.moving.clear();
  for (size_t first = 0; first < count; ++first) {
    if (sort[first] != kUnsorted) continue;
    worlds.chain.clear();
    bool above_moves = false;
    for (auto at = static_cast<uint32_t>(first);;) {
      sort[at] = kWalked;
      worlds.chain.push_back(at);
      const uint32_t parent = nodes[at].parent;
      if (parent == kNoParent) break;
      // A parent outside the list or already on this walk makes the chain moving, so each frame
      // asks for it again and stops the program in world_matrix.
      if (parent >= count || sort[parent] == kWalked) {
        above_moves = true;
        break;
      }
      if (sort[parent] != kUnsorted) {
        above_moves = sort[parent] == kMoves;
        break;
      }
      at = parent;
    }
    // Top down: once a node is driven, every node below it on the chain moves too.
    for (size_t i = worlds.chain.size(); i-- > 0;) {
      const uint32_t k = worlds.chain[i];
      above_moves = above_moves || worlds.driven[k];
      sort[k] = above_moves ? kMoves : kStays;
      if (above_moves) worlds.moving.push_back(k);
    }
  }
  // The sort marks are overwritten: every node starts as not yet computed.
  worlds.state.assign(count, kNotYet);
  worlds.chain.clear();
}

void next_frame_world_matrices(WorldMatrices& worlds) {
  // Kept nodes stay done across frames; this holds because a kept node's parent is always kept
  // too.
  for (const uint32_t k : worlds.moving) worlds.state[k] = kNotYet;
}

namespace {

// Climbs to a root or to a node already done, then multiplies back down.
[[gnu::noinline]] void world_matrix_through_chain(WorldMatrices& worlds, std::span<const NodeRecord> nodes,
                                                  uint32_t node) {
  worlds.chain.clear();
  uint32_t at = node;
  for (;;) {
    if (worlds.state[at] == kOnChain) fatal("scene node parents form a cycle through node " + std::to_string(at));
    worlds.state[at] = kOnChain;
    worlds.chain.push_back(at);
    const uint32_t parent = nodes[at].parent;
    if (parent == kNoParent) break;
    if (parent >= nodes.size()) index_out_of_bounds("scene node parent", parent, nodes.size());
    if (worlds.state[parent] == kDone) break;
    at = parent;
  }
  // Multiplying from the topmost node down ensures each parent is done before its child.
  for (size_t i = worlds.chain.size(); i-- > 0;) {
    const uint32_t k = worlds.chain[i];
    worlds.matrices[k] = world_below(worlds, nodes, k);
    worlds.state[k] = kDone;
  }
}

}  // namespace

const glm::mat4& world_matrix(WorldMatrices& worlds, std::span<const NodeRecord> nodes, uint32_t node) {
  if (node >= nodes.size()) index_out_of_bounds("scene node", node, nodes.size());
  if (worlds.state[node] != kDone) {
    // Most nodes are roots or children of a node already done: no chain to walk.
    const uint32_t parent = worlds.parents[node];
    // A done parent's matrix is already current for this frame, so one product suffices and no
    // chain is walked.
    if (parent == kNoParent || (parent < nodes.size() && worlds.state[parent] == kDone)) {
      worlds.matrices[node] = world_below(worlds, nodes, node);
      worlds.state[node] = kDone;
    } else {
      world_matrix_through_chain(worlds, nodes, node);
    }
  }
  return worlds.matrices[node];
}
