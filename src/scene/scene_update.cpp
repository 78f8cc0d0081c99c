#include "scene/scene_update.hpp"

#include "scene/index_bounds.hpp"
#include "scene/node_animation.hpp"

void build_instances(std::span<const RangeRecord> ranges, std::span<const uint32_t> index_list,
                     std::span<const NodeRecord> nodes, WorldMatrices& worlds, std::vector<uint32_t>& instance_nodes,
                     std::vector<DrawRecord>& draw_records) {
  for (const RangeRecord& range : ranges) {
    const uint64_t end = uint64_t(range.first) + range.count;
    if (end > index_list.size()) index_out_of_bounds("mesh instance range end", end, index_list.size());
    const auto first_instance = static_cast<uint32_t>(instance_nodes.size());
    for (uint32_t entry = range.first; entry < end; ++entry) {
      world_matrix(worlds, nodes, index_list[entry]);
      instance_nodes.push_back(index_list[entry]);
    }
    draw_records.push_back(DrawRecord{range.mesh, first_instance, range.count});
  }
}

void update_scene(std::span<const NodeRecord> nodes, std::span<const RangeRecord> ranges,
                  std::span<const uint32_t> index_list, std::span<const ModelAnimation> animations, float t,
                  FrameLists& lists) {
  lists.animated_nodes.assign(nodes.begin(), nodes.end());
  animate_nodes(animations, t, lists.animated_nodes, lists.spline_cursors);
  reset_world_matrices(lists.worlds, nodes.size());
  lists.instance_nodes.clear();
  lists.draw_records.clear();
  build_instances(ranges, index_list, lists.animated_nodes, lists.worlds, lists.instance_nodes, lists.draw_records);
}

void clear_scene(FrameLists& lists) {
  lists.animated_nodes.clear();
  reset_world_matrices(lists.worlds, 0);
  lists.instance_nodes.clear();
  lists.draw_records.clear();
}
