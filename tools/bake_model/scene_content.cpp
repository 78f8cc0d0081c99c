#include "scene_content.hpp"

#include <algorithm>
#include <string>

#include "timeline/shot.hpp"

namespace {

NodeRecord node_record(const SceneNode& node) {
  NodeRecord record{};
  record.parent = node.parent.value_or(kNoParent);
  record.kind = node.kind;
  std::copy(node.translation.begin(), node.translation.end(), record.translation);
  std::copy(node.rotation.begin(), node.rotation.end(), record.rotation);
  std::copy(node.scale.begin(), node.scale.end(), record.scale);
  // Shots find their camera by this hash. An unnamed node gets hash 0, which
  // no shot name produces in practice.
  record.name_hash = node.name ? hash_name(*node.name) : 0;
  return record;
}

// The frame plays every channel linearly: cubic-spline keys keep their value
// element and drop the two tangents around it. The player stops on a channel
// it cannot sample (one without keys, or one whose node has no record), so
// such a channel is left out; returns whether it was written.
bool append_channel(SceneContent& scene, const AnimationChannel& channel) {
  const uint32_t width = channel_value_width(channel.property);
  const bool cubic = channel.interpolation == kInterpolationCubicSpline;
  const size_t stride = cubic ? 3 * width : width;
  const size_t key_count = std::min(channel.key_times.size(), channel.key_values.size() / stride);
  if (key_count == 0 || channel.node >= scene.nodes.size()) return false;

  ChannelRecord record{};
  record.node = channel.node;
  record.property = channel.property;
  record.interpolation = channel.interpolation;
  record.key_count = static_cast<uint32_t>(key_count);
  record.first_key_time = static_cast<uint32_t>(scene.key_times.size());
  record.first_key_value = static_cast<uint32_t>(scene.key_values.size());
  scene.channels.push_back(record);

  scene.key_times.insert(scene.key_times.end(), channel.key_times.begin(), channel.key_times.begin() + key_count);
  for (size_t key = 0; key < key_count; ++key) {
    const auto value = channel.key_values.begin() + key * stride + (cubic ? width : 0);
    scene.key_values.insert(scene.key_values.end(), value, value + width);
  }
  return true;
}

}  // namespace

SceneContent scene_content(const ImportedModel& model) {
  SceneContent scene;
  for (const SceneNode& node : model.nodes) scene.nodes.push_back(node_record(node));

  // The conversion's group order is not reproducible; sorted groups give the
  // same file on every bake.
  std::vector<const MeshInstances*> groups;
  for (const MeshInstances& group : model.mesh_instances) groups.push_back(&group);
  std::sort(groups.begin(), groups.end(), [](const auto* a, const auto* b) { return a->mesh < b->mesh; });
  for (const MeshInstances* group : groups) {
    scene.ranges.push_back({static_cast<uint32_t>(scene.index_list.size()), static_cast<uint32_t>(group->nodes.size()),
                            group->mesh, 0});
    scene.index_list.insert(scene.index_list.end(), group->nodes.begin(), group->nodes.end());
  }

  for (const AnimationClip& clip : model.animations) {
    AnimationRecord record{};
    record.first_channel = static_cast<uint32_t>(scene.channels.size());
    for (const AnimationChannel& channel : clip.channels)
      if (append_channel(scene, channel)) ++record.channel_count;
    scene.animations.push_back(record);
  }
  return scene;
}
