/*
 * Produces each frame's node state and draw lists from a scene. update_scene rebuilds the playback
 * and world matrices when the scene version or node count changes, and otherwise advances the
 * world matrices a frame. It then animates copies of the nodes and turns each mesh range into
 * instances and a draw record. clear_scene empties all of this and forgets the version, so the
 * next update rebuilds.
 */
#include "scene/scene_update.hpp"

#include "scene/index_bounds.hpp"
#include "scene/node_animation.hpp"

#include <atomic>

void build_instances(std::span<const RangeRecord> ranges, std::span<const uint32_t> index_list,
                     std::span<const NodeRecord> nodes, WorldMatrices& worlds, std::vector<uint32_t>& instance_nodes,
                     std::vector<DrawRecord>& draw_records) {
  for (const RangeRecord& range : ranges) {
    // The sum is taken in 64 bits so it cannot wrap; e.g. first 10 and count 5 against a 12-entry
    // list gives end 15 and stops the program.
    const uint64_t end = uint64_t(range.first) + range.count;
    if (end > index_list.size()) index_out_of_bounds("mesh instance range end", end, index_list.size());
    const auto first_instance = static_cast<uint32_t>(instance_nodes.size());
    for (uint32_t entry = range.first; entry < end; ++entry) {
      // Called for its effect on `worlds`; the returned matrix is not kept.
      world_matrix(worlds, nodes, index_list[entry]);
      instance_nodes.push_back(index_list[entry]);
    }
    // first_instance is the range's starting position in instance_nodes, which grows across all
    // ranges of the frame.
    draw_records.push_back(DrawRecord{range.mesh, first_instance, range.count});
  }
}

uint64_t new_scene_version() {
  static std::atomic<uint64_t> last{0};
  // The atomic counter keeps versions distinct across threads, and the first one issued is 1, not
  // 0.
  return last.fetch_add(1) + 1;
}

void update_scene(const SceneInputs& scene, float t, FrameLists& lists) {
  // The node count is compared too, so a node list of a different length with the same version
  // still rebuilds.
  if (lists.version != scene.version || lists.animated_nodes.size() != scene.nodes.size()) {
    lists.animated_nodes.assign(scene.nodes.begin(), scene.nodes.end());
    reset_world_matrices(lists.worlds, scene.nodes, scene.animations);
    prepare_playback(scene.animations, lists.playback);
    lists.version = scene.version;
  } else {
    next_frame_world_matrices(lists.worlds);
  }
  animate_nodes(scene.animations, lists.playback, t, lists.animated_nodes);
  lists.instance_nodes.clear();
  lists.draw_records.clear();
  build_instances(scene.ranges, scene.index_list, lists.animated_nodes, lists.worlds, lists.instance_nodes,
                  lists.draw_records);
}

void clear_scene(FrameLists& lists) {
  lists.animated_nodes.clear();
  reset_world_matrices(lists.worlds, {}, {});
  prepare_playback({}, lists.playback);
  // With no version, the next update_scene always takes the rebuild path.
  lists.version.reset();
  lists.instance_nodes.clear();
  lists.draw_records.clear();
}
