#include "scene/node_animation.hpp"

#include "common/fatal.hpp"
#include "scene/index_bounds.hpp"
#include "timeline/spline.hpp"

#include <cmath>
#include <string>

namespace {

template <class Spline>
const Spline& bound_spline(const std::vector<Spline>& splines, uint32_t index, const char* what) {
  if (index >= splines.size()) index_out_of_bounds(what, index, splines.size());
  return splines[index];
}

template <class T, class Spline>
T sampled_value(const Spline& spline, float t, size_t& cursor) {
  auto value = sample_clamped(spline, t, cursor);
  if (!value) fatal("animation spline gave no value at the music time");
  return *value;
}

}  // namespace

void animate_nodes(std::span<const ModelAnimation> animations, float t, std::span<NodeRecord> nodes,
                   std::vector<size_t>& cursors) {
  size_t binding_count = 0;
  for (const ModelAnimation& animation : animations) binding_count += animation.bindings.size();
  // A cursor left by other animations is only a poor first guess.
  cursors.resize(binding_count);
  size_t* cursor = cursors.data();
  for (const ModelAnimation& animation : animations) {
    for (const AnimationBinding& binding : animation.bindings) {
      if (binding.node >= nodes.size()) index_out_of_bounds("animation binding node", binding.node, nodes.size());
      NodeRecord& node = nodes[binding.node];
      if (binding.property == kChannelScale) {
        const auto& spline = bound_spline(animation.scales, binding.spline, "animation binding scale spline");
        const glm::vec3 s = sampled_value<glm::vec3>(spline, t, *cursor);
        node.scale[0] = s.x, node.scale[1] = s.y, node.scale[2] = s.z;
      } else if (binding.property == kChannelRotation) {
        const auto& spline =
            bound_spline(animation.rotations, binding.spline, "animation binding rotation spline");
        const glm::quat q = sampled_value<glm::quat>(spline, t, *cursor);
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        node.rotation[0] = q.x / length, node.rotation[1] = q.y / length;
        node.rotation[2] = q.z / length, node.rotation[3] = q.w / length;
      } else {
        const auto& spline =
            bound_spline(animation.translations, binding.spline, "animation binding translation spline");
        const glm::vec3 v = sampled_value<glm::vec3>(spline, t, *cursor);
        node.translation[0] = v.x, node.translation[1] = v.y, node.translation[2] = v.z;
      }
      ++cursor;
    }
  }
}
