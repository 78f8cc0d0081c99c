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

// At most this many work groups go into one dispatch, whatever the device
// allows: a driver may reserve the mesh outputs of a whole dispatch at once
// (lavapipe reserves about 74 KB per work group, 163 GB for 2.2 million), and
// more, smaller dispatches cost a GPU next to nothing.
inline constexpr uint32_t kMostWorkGroupsPerDispatch = 1u << 16;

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
