#pragma once

#include <array>
#include <cstdint>
#include <optional>

// How many mesh work groups one vkCmdDrawMeshTasksEXT may launch without a
// task shader, as the device reports them. The defaults are the least any
// device with mesh shaders offers.
struct MeshDispatchLimits {
  std::array<uint32_t, 3> max_count{65535, 65535, 65535};  // per dimension
  uint32_t max_total = 1u << 22;                            // the product of the three
};

// The limits a device reports, for the split below. A software rasteriser
// reserves the mesh outputs of a whole dispatch at once (lavapipe about 74 KB
// per work group, 163 GB for 2.2 million), so on one the dispatches are cut
// to at most kSoftwareWorkGroupsPerDispatch work groups; a GPU takes what it
// reports.
inline constexpr uint32_t kSoftwareWorkGroupsPerDispatch = 1u << 16;
MeshDispatchLimits mesh_dispatch_limits(const uint32_t (&max_count)[3], uint32_t max_total, bool software_rasteriser);

// A primitive's meshlets x instances cut into dispatches of (meshlets, 1,
// instances) work groups: whole chunks of `meshlets` and `instances`, the
// last chunk of each taking what is left. Chunks are as even as the count of
// dispatches allows.
struct MeshDispatchSplit {
  uint32_t meshlets = 0;   // per dispatch, in x
  uint32_t instances = 0;  // per dispatch, in z
  uint32_t meshlet_chunks = 0;
  uint32_t instance_chunks = 0;
};

// Empty when the limits let no work group through (a limit of 0): nothing
// could draw the primitive. No meshlets or no instances give no dispatch.
std::optional<MeshDispatchSplit> split_mesh_dispatch(uint32_t meshlet_count, uint32_t instance_count,
                                                     const MeshDispatchLimits& limits);

// The most dispatches a primitive's draw of `instance_count` instances takes
// once they are cut, anywhere, into two runs (the instances that keep the
// winding and the mirrored ones), each run split on its own. 0 when the
// limits let no work group through.
uint64_t most_dispatches_in_two_runs(uint32_t meshlet_count, uint32_t instance_count,
                                     const MeshDispatchLimits& limits);
