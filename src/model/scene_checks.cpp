#include "model/scene_checks.hpp"

#include "frame_data.h"

#include <string>

Result<void> check_parent_links(std::span<const NodeRecord> nodes) {
  // 0: not reached yet, 1: on the walk being followed, 2: known to reach a root.
  std::vector<uint8_t> state(nodes.size(), 0);
  std::vector<size_t> walk;
  for (size_t start = 0; start < nodes.size(); ++start) {
    size_t node = start;
    walk.clear();
    while (state[node] == 0) {
      state[node] = 1;
      walk.push_back(node);
      const uint32_t parent = nodes[node].parent;
      if (parent == kNoParent) break;
      if (parent >= nodes.size()) {
        return Error("Scene node " + std::to_string(node) + " has the parent " + std::to_string(parent) +
                     ", beyond the " + std::to_string(nodes.size()) + " nodes of the scene");
      }
      node = parent;
    }
    if (state[node] == 1 && nodes[node].parent != kNoParent) {
      return Error("The parent links of scene node " + std::to_string(node) + " form a cycle");
    }
    for (size_t visited : walk) state[visited] = 2;
  }
  return {};
}

uint64_t frame_data_worst_case(std::span<const RangeRecord> ranges, std::span<const size_t> primitives_per_mesh,
                               size_t material_count, bool mesh_shader_path) {
  constexpr uint64_t kInstanceBytes = sizeof(InstanceTransform);
  constexpr uint64_t kHeaderBytes = sizeof(MeshletDrawHeader);
  uint64_t total = FRAME_CONSTANTS_SIZE + uint64_t{sizeof(GpuMaterial)} * material_count;
  for (const RangeRecord& range : ranges) {
    if (!mesh_shader_path) {
      total += kInstanceBytes * range.count;
      continue;
    }
    const uint64_t primitives = range.mesh < primitives_per_mesh.size() ? primitives_per_mesh[range.mesh] : 0;
    total += primitives * (kHeaderBytes + kInstanceBytes * range.count);
  }
  return total;
}

Result<void> check_frame_data_fits(uint64_t worst_case) {
  if (worst_case <= FRAME_SLOT_SIZE) return {};
  return Error("The scene needs up to " + std::to_string(worst_case) + " bytes of frame data, more than the " +
               std::to_string(FRAME_SLOT_SIZE) + " bytes of a frame slot");
}
