#pragma once

#include "assets/scene_resource.hpp"
#include "scene/model_animation.hpp"
#include "scene/node_animation.hpp"
#include "scene/world_matrices.hpp"

#include <glm/mat4x4.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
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

// The scene of a frame as the model holds it. `version` changes whenever the
// nodes or the animations are replaced: what the frame keeps from one frame
// to the next is kept for one version.
struct SceneInputs {
  std::span<const NodeRecord> nodes;
  std::span<const RangeRecord> ranges;
  std::span<const uint32_t> index_list;
  std::span<const ModelAnimation> animations;
  uint64_t version = 0;
};

// A version that no scene of this process had before; never 0.
uint64_t new_scene_version();

// Per-frame lists kept by the renderer so that their capacity is reused, and
// what stays the same between frames of one scene version.
struct FrameLists {
  std::vector<NodeRecord> animated_nodes;  // the scene's nodes with this frame's animated values
  AnimationPlayback playback;
  WorldMatrices worlds;
  std::vector<uint32_t> instance_nodes;
  std::vector<DrawRecord> draw_records;
  std::optional<uint64_t> version;  // of the scene the lists were made for
};

inline InstanceList instance_list(const FrameLists& lists) {
  return InstanceList{lists.instance_nodes, lists.worlds.matrices};
}

// Animates the nodes at t and fills the instance and draw lists. The nodes are
// copied, the local matrices of nodes no animation drives worked out, and the
// animations made ready for playback, once per scene version; every animated value is written anew each frame, so the
// results are those of a fresh copy.
void update_scene(const SceneInputs& scene, float t, FrameLists& lists);
void clear_scene(FrameLists& lists);
