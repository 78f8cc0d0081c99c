#pragma once

#include "assets/scene_resource.hpp"
#include "common/result.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Everything the frame and the animation step index with, checked once at
// load so that neither stops on a loaded model: the shape of every section,
// the parent links, finite node transforms, each range's index-list entries
// and mesh, each entry's node, and for every channel an animation names: its
// node, at least one key, key-time and key-value ranges inside their sections,
// finite key times (in any order), finite key values and rotation keys with a
// length. The first fault found is the error.
Result<void> check_scene_contents(ByteSpan payload, size_t mesh_count);

Result<void> check_instance_ranges(std::span<const RangeRecord> ranges, std::span<const uint32_t> index_list,
                                   size_t node_count, size_t mesh_count);

Result<void> check_animation_channels(std::span<const AnimationRecord> animations,
                                      std::span<const ChannelRecord> channels, std::span<const float> key_times,
                                      std::span<const float> key_values, size_t node_count);

// Every frame walks each node's parent links to a root; a link past the node
// list or a cycle would make that walk fail or never end, so both are refused
// once, at load.
Result<void> check_parent_links(std::span<const NodeRecord> nodes);

// The most bytes one frame writes into its 8 MiB slot for this scene: the
// frame constants and 16 per material, then per instance 128 bytes, and on the
// mesh-shader path a 16-byte header and the instance's 128 bytes again for
// every primitive of its mesh; then the overlay's reserve, after up to 7
// bytes of padding. A range naming a mesh the model lacks counts
// as a mesh without primitives.
uint64_t frame_data_worst_case(std::span<const RangeRecord> ranges, std::span<const size_t> primitives_per_mesh,
                               size_t material_count, bool mesh_shader_path);

// Error when the worst case passes the frame slot, giving both numbers.
Result<void> check_frame_data_fits(uint64_t worst_case);
