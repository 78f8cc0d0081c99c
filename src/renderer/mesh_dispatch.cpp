#include "renderer/mesh_dispatch.hpp"

#include <algorithm>

namespace {

uint32_t chunks_of(uint32_t count, uint32_t most) { return uint32_t((uint64_t(count) + most - 1) / most); }

}  // namespace

MeshDispatchLimits mesh_dispatch_limits(const uint32_t (&max_count)[3], uint32_t max_total, bool software_rasteriser) {
  MeshDispatchLimits limits;
  limits.max_count = {max_count[0], max_count[1], max_count[2]};
  limits.max_total = software_rasteriser ? std::min(max_total, kSoftwareWorkGroupsPerDispatch) : max_total;
  return limits;
}

std::optional<MeshDispatchSplit> split_mesh_dispatch(uint32_t meshlet_count, uint32_t instance_count,
                                                     const MeshDispatchLimits& limits) {
  if (limits.max_count[0] == 0 || limits.max_count[2] == 0 || limits.max_total == 0) return std::nullopt;
  MeshDispatchSplit split;
  if (meshlet_count == 0 || instance_count == 0) return split;
  // Meshlets first, as many per dispatch as x allows; the instances then fill
  // what the total leaves. Evening out the chunks keeps their count and lets
  // the instances take the room that a full meshlet chunk would not leave.
  const uint32_t total = limits.max_total;
  const uint32_t most_meshlets = std::min({meshlet_count, limits.max_count[0], total});
  split.meshlet_chunks = chunks_of(meshlet_count, most_meshlets);
  split.meshlets = chunks_of(meshlet_count, split.meshlet_chunks);
  const uint32_t most_instances = std::min({instance_count, limits.max_count[2], total / split.meshlets});
  split.instance_chunks = chunks_of(instance_count, most_instances);
  split.instances = chunks_of(instance_count, split.instance_chunks);
  return split;
}

uint64_t most_dispatches_in_two_runs(uint32_t meshlet_count, uint32_t instance_count,
                                     const MeshDispatchLimits& limits) {
  const auto dispatches = [&](uint32_t instances) -> uint64_t {
    const std::optional<MeshDispatchSplit> split = split_mesh_dispatch(meshlet_count, instances, limits);
    return split ? uint64_t(split->meshlet_chunks) * split->instance_chunks : 0;
  };
  if (instance_count < 2) return dispatches(instance_count);
  // Every run gets the same meshlet chunks and at most the same C instances a
  // dispatch, so a cut into a + b takes ceil(a / C) + ceil(b / C) instance
  // chunks: at most one more than the whole's ceil(n / C), and a = 1 gives
  // that one more whenever any cut does. So a lone first instance is a worst cut.
  return dispatches(1) + dispatches(instance_count - 1);
}
