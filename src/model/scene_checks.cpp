/*
 * Checks a scene payload's nodes, instance ranges and animations before the frame and the
 * animation step index them, and estimates the frame data a scene may need. check_scene_contents
 * runs the checks in a fixed order, returning the first error: every section's shape first, since
 * the scene accessors it calls next read through those sections; then parent links, node
 * transforms, instance ranges and animation channels. frame_data_worst_case and
 * check_frame_data_fits are separate steps that a caller pairs, outside check_scene_contents.
 */
#include "model/scene_checks.hpp"

#include "frame_data.h"
#include "renderer/overlay_geometry.hpp"

#include <cmath>
#include <string>

namespace {

std::string number(uint64_t value) { return std::to_string(value); }

bool all_finite(std::span<const float> values) {
  for (float v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// The frame divides a rotation by its length, computed just so: a length of 0,
// or one whose square leaves the normal floats, would turn the node into NaNs.
bool rotation_has_length(std::span<const float, 4> q) {
  // isnormal is false for 0, subnormals, infinities and NaN. Example: q = (1e-20, 0, 0, 0) squares
  // to 1e-40, below the smallest normal float, so it is refused.
  const float squared = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  return std::isnormal(squared);
}

Result<void> check_channel(const ChannelRecord& channel, std::span<const float> key_times,
                           std::span<const float> key_values, size_t node_count) {
  if (channel.node >= node_count) {
    return Error("it animates node " + number(channel.node) + ", beyond the " + number(node_count) + " nodes of the scene");
  }
  if (channel.key_count == 0) return Error("it has no keys");
  // Widened to 64 bits so the sum cannot wrap: first_key_time 0xFFFFFFFF with 2 keys gives
  // 4294967297, not 1.
  const uint64_t times_end = uint64_t{channel.first_key_time} + channel.key_count;
  if (times_end > key_times.size()) {
    return Error("its key times end at " + number(times_end) + ", past the " + number(key_times.size()) + " key times");
  }
  // Each key takes channel_value_width floats; width 4 with 3 keys starting at 10 ends at 22.
  const uint64_t values_end =
      uint64_t{channel.first_key_value} + uint64_t{channel_value_width(channel.property)} * channel.key_count;
  if (values_end > key_values.size()) {
    return Error("its key values end at " + number(values_end) + ", past the " + number(key_values.size()) +
                 " key values");
  }
  // Both subspans are in bounds only because the two end checks above passed.
  const std::span<const float> times = key_times.subspan(channel.first_key_time, channel.key_count);
  // Keys may be stored in any time order: the animation step sorts them.
  for (size_t k = 0; k < times.size(); ++k) {
    if (!std::isfinite(times[k])) return Error("its key " + number(k) + " has a time that is not a finite number");
  }
  const uint32_t width = channel_value_width(channel.property);
  const std::span<const float> values = key_values.subspan(channel.first_key_value, size_t{width} * channel.key_count);
  for (size_t k = 0; k < channel.key_count; ++k) {
    const std::span<const float> value = values.subspan(k * width, width);
    if (!all_finite(value)) return Error("its key " + number(k) + " has a value that is not a finite number");
    // The first four floats of a rotation key go through the same length test the frame relies on.
    if (channel.property == kChannelRotation && !rotation_has_length(value.first<4>())) {
      return Error("its key " + number(k) + " is a rotation without a length");
    }
  }
  return {};
}

Result<void> check_node_values(std::span<const NodeRecord> nodes) {
  for (size_t n = 0; n < nodes.size(); ++n) {
    const NodeRecord& node = nodes[n];
    if (!all_finite(node.translation) || !all_finite(node.rotation) || !all_finite(node.scale)) {
      return Error("Scene node " + number(n) + " has a transform value that is not a finite number");
    }
  }
  return {};
}

}  // namespace

// mesh_count is used only by the instance-range check.
Result<void> check_scene_contents(ByteSpan payload, size_t mesh_count) {
  for (uint32_t s = 0; s < kSceneSectionCount; ++s) {
    if (auto section = check_scene_section(payload, s); !section) return section;
  }
  const std::span<const NodeRecord> nodes = scene_nodes(payload);
  if (auto links = check_parent_links(nodes); !links) return links;
  if (auto values = check_node_values(nodes); !values) return values;
  // The ranges, index list and node count come from sections already shape-checked above.
  if (auto ranges = check_instance_ranges(scene_ranges(payload), scene_index_list(payload), nodes.size(), mesh_count);
      !ranges) {
    return ranges;
  }
  return check_animation_channels(scene_animations(payload), scene_channels(payload), scene_key_times(payload),
                                  scene_key_values(payload), nodes.size());
}

Result<void> check_instance_ranges(std::span<const RangeRecord> ranges, std::span<const uint32_t> index_list,
                                   size_t node_count, size_t mesh_count) {
  for (size_t r = 0; r < ranges.size(); ++r) {
    const RangeRecord& range = ranges[r];
    // Summed in 64 bits, as for key ranges, so first + count cannot wrap.
    const uint64_t end = uint64_t{range.first} + range.count;
    if (end > index_list.size()) {
      return Error("Scene range " + number(r) + " lists the entries " + number(range.first) + " to " + number(end) +
                   ", past the " + number(index_list.size()) + " entries of the node index list");
    }
    if (range.mesh >= mesh_count) {
      return Error("Scene range " + number(r) + " shows mesh " + number(range.mesh) + ", but the model has " +
                   number(mesh_count) + " meshes");
    }
  }
  // Every entry of the index list is checked, whether or not a range lists it.
  for (size_t e = 0; e < index_list.size(); ++e) {
    if (index_list[e] >= node_count) {
      return Error("Entry " + number(e) + " of the scene's node index list names node " + number(index_list[e]) +
                   ", beyond the " + number(node_count) + " nodes of the scene");
    }
  }
  return {};
}

Result<void> check_animation_channels(std::span<const AnimationRecord> animations,
                                      std::span<const ChannelRecord> channels, std::span<const float> key_times,
                                      std::span<const float> key_values, size_t node_count) {
  for (size_t a = 0; a < animations.size(); ++a) {
    const AnimationRecord& animation = animations[a];
    const uint64_t end = uint64_t{animation.first_channel} + animation.channel_count;
    if (end > channels.size()) {
      return Error("Scene animation " + number(a) + " names the channels " + number(animation.first_channel) + " to " +
                   number(end) + ", past the " + number(channels.size()) + " channels of the scene");
    }
    // end was checked against channels.size() above, so channels[c] stays in bounds; a failing
    // channel's message is wrapped with its channel and animation numbers.
    for (uint64_t c = animation.first_channel; c < end; ++c) {
      if (auto checked = check_channel(channels[c], key_times, key_values, node_count); !checked) {
        return Error("Channel " + number(c) + " of scene animation " + number(a) + " cannot be played: " +
                     checked.error().message);
      }
    }
  }
  return {};
}

// A walk from each node follows parent links until it meets a node already seen. Example: node 0
// with parent 1 and node 1 with parent 0: starting at 0 marks 0 and 1 as 1, returns to node 0
// still marked 1 with a parent, and reports a cycle.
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
      // A root ends the walk with the root itself marked 1, which the cycle test below lets
      // through because it has no parent.
      if (parent == kNoParent) break;
      if (parent >= nodes.size()) {
        return Error("Scene node " + std::to_string(node) + " has the parent " + std::to_string(parent) +
                     ", beyond the " + std::to_string(nodes.size()) + " nodes of the scene");
      }
      node = parent;
    }
    // Stopping on a node marked 2 means the walk joined a path already known to end at a root.
    if (state[node] == 1 && nodes[node].parent != kNoParent) {
      return Error("The parent links of scene node " + std::to_string(node) + " form a cycle");
    }
    // Marking the whole walk 2 means no node is walked twice, so the check is linear in the node
    // count.
    for (size_t visited : walk) state[visited] = 2;
  }
  return {};
}

uint64_t frame_data_worst_case(std::span<const RangeRecord> ranges, std::span<const size_t> primitives_per_mesh,
                               size_t material_count, bool mesh_shader_path) {
  // The header's per-instance 128 bytes and per-draw 16 bytes come from these two sizeof values.
  constexpr uint64_t kInstanceBytes = sizeof(InstanceTransform);
  constexpr uint64_t kHeaderBytes = sizeof(MeshletDrawHeader);
  // The overlay's vertices follow the draw data, from the next multiple of 8.
  uint64_t total = FRAME_CONSTANTS_SIZE + uint64_t{sizeof(GpuMaterial)} * material_count + 7 + kOverlayReserve;
  for (const RangeRecord& range : ranges) {
    if (!mesh_shader_path) {
      // Without mesh shaders, each instance of a range takes one InstanceTransform, whatever its
      // mesh.
      total += kInstanceBytes * range.count;
      continue;
    }
    const uint64_t primitives = range.mesh < primitives_per_mesh.size() ? primitives_per_mesh[range.mesh] : 0;
    // Example on the mesh-shader path: a mesh of 3 primitives with 2 instances adds 3 * (16 + 128
    // * 2) = 816 bytes.
    total += primitives * (kHeaderBytes + kInstanceBytes * range.count);
  }
  return total;
}

Result<void> check_frame_data_fits(uint64_t worst_case) {
  // A worst case exactly equal to FRAME_SLOT_SIZE still fits.
  if (worst_case <= FRAME_SLOT_SIZE) return {};
  return Error("The scene needs up to " + std::to_string(worst_case) + " bytes of frame data, more than the " +
               std::to_string(FRAME_SLOT_SIZE) + " bytes of a frame slot");
}
