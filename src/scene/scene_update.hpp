#pragma once

#include "assets/scene_resource.hpp"
#include "scene/model_animation.hpp"
#include "scene/world_matrices.hpp"

#include <glm/mat4x4.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The scene part of a frame: the animated nodes, their world matrices, and
// the instance and draw lists. Nothing here touches the GPU.

// One group of instances of one mesh, drawn together.
struct DrawRecord {
  uint32_t mesh;            // index into the model's meshes
  uint32_t first_instance;  // into the instance list
  uint32_t instance_count;
};

// Appends, per index-list entry of every range in range order, the entry's
// node (its world matrix computed), and one draw per range. A range past the
// index list or a node index out of range stops the program.
void build_instances(std::span<const RangeRecord> ranges, std::span<const uint32_t> index_list,
                     std::span<const NodeRecord> nodes, WorldMatrices& worlds, std::vector<uint32_t>& instance_nodes,
                     std::vector<DrawRecord>& draw_records);

// The instances of a frame in draw order: instance i shows node nodes[i],
// whose world matrix is worlds[nodes[i]]. The matrices are read where they
// were computed, not copied into a list of their own.
struct InstanceList {
  std::span<const uint32_t> nodes;
  std::span<const glm::mat4> worlds;
};

// Per-frame lists kept by the renderer so that their capacity is reused.
struct FrameLists {
  std::vector<NodeRecord> animated_nodes;
  std::vector<size_t> spline_cursors;
  WorldMatrices worlds;
  std::vector<uint32_t> instance_nodes;
  std::vector<DrawRecord> draw_records;
};

inline InstanceList instance_list(const FrameLists& lists) {
  return InstanceList{lists.instance_nodes, lists.worlds.matrices};
}

// Copies the nodes, animates them at t and fills the instance and draw lists.
void update_scene(std::span<const NodeRecord> nodes, std::span<const RangeRecord> ranges,
                  std::span<const uint32_t> index_list, std::span<const ModelAnimation> animations, float t,
                  FrameLists& lists);
void clear_scene(FrameLists& lists);
