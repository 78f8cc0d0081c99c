#include "scene/world_matrices.hpp"

#include "common/fatal.hpp"
#include "scene/index_bounds.hpp"

#include <string>

namespace {

enum : uint8_t { kNotYet = 0, kOnChain = 1, kDone = 2 };

}  // namespace

void reset_world_matrices(WorldMatrices& worlds, size_t node_count) {
  worlds.matrices.resize(node_count);
  worlds.state.assign(node_count, kNotYet);
  worlds.chain.clear();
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
  for (size_t i = worlds.chain.size(); i-- > 0;) {
    const uint32_t k = worlds.chain[i];
    const uint32_t parent = nodes[k].parent;
    worlds.matrices[k] = parent == kNoParent ? local_matrix(nodes[k])
                                             : child_world_matrix(worlds.matrices[parent], nodes[k]);
    worlds.state[k] = kDone;
  }
}

}  // namespace

const glm::mat4& world_matrix(WorldMatrices& worlds, std::span<const NodeRecord> nodes, uint32_t node) {
  if (node >= nodes.size()) index_out_of_bounds("scene node", node, nodes.size());
  if (worlds.state[node] != kDone) {
    // Most nodes are roots or children of a node already done: no chain to walk.
    const uint32_t parent = nodes[node].parent;
    if (parent == kNoParent) {
      worlds.matrices[node] = local_matrix(nodes[node]);
      worlds.state[node] = kDone;
    } else if (parent < nodes.size() && worlds.state[parent] == kDone) {
      worlds.matrices[node] = child_world_matrix(worlds.matrices[parent], nodes[node]);
      worlds.state[node] = kDone;
    } else {
      world_matrix_through_chain(worlds, nodes, node);
    }
  }
  return worlds.matrices[node];
}
