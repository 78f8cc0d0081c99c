#pragma once

#include "assets/scene_resource.hpp"
#include "common/result.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Every frame walks each node's parent links to a root; a link past the node
// list or a cycle would make that walk fail or never end, so both are refused
// once, at load.
Result<void> check_parent_links(std::span<const NodeRecord> nodes);

// The most bytes one frame writes into its 8 MiB slot for this scene: the
// frame constants and 16 per material, then per instance 128 bytes, and on the
// mesh-shader path a 16-byte header and the instance's 128 bytes again for
// every primitive of its mesh. A range naming a mesh the model lacks counts
// as a mesh without primitives.
uint64_t frame_data_worst_case(std::span<const RangeRecord> ranges, std::span<const size_t> primitives_per_mesh,
                               size_t material_count, bool mesh_shader_path);

// Error when the worst case passes the frame slot, giving both numbers.
Result<void> check_frame_data_fits(uint64_t worst_case);
