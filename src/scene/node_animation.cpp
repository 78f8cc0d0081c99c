/*
 * Prepares bound animation splines once as per-channel playback state, then samples that state
 * each frame into node records. prepare_playback walks every binding, checks its spline index, and
 * either packs the spline into the shared vec3 or quaternion store or leaves it to be sampled from
 * the animation itself. animate_nodes reads the same channel list and indexes the animations by
 * the stored positions, so it must receive the same animations that prepare_playback saw. Each
 * channel keeps a cursor between frames so that sampling can start from the segment it used last.
 */
#include "scene/node_animation.hpp"

#include "common/fatal.hpp"
#include "scene/index_bounds.hpp"
#include "timeline/spline.hpp"

#include <cmath>
#include <string>

namespace {

template <class Spline>
const Spline& bound_spline(const std::vector<Spline>& splines, uint32_t index, const char* what) {
  // Checking here stops a bad binding with a message before any indexing.
  if (index >= splines.size()) index_out_of_bounds(what, index, splines.size());
  return splines[index];
}

template <class T>
ChannelPlayback channel_of(const AnimationBinding& binding, uint32_t animation, const BasicSpline<T>& spline,
                           PackedSplines<T>& packed) {
  // The cursor starts at segment 0; keys stay empty unless the spline packs. Scales and
  // translations share one vec3 store, so their ranges interleave in binding order.
  ChannelPlayback channel{binding.node, binding.property, {}, packs(spline), animation, binding.spline, 0};
  if (channel.packed) channel.keys = pack_spline(packed, spline);
  return channel;
}

template <class T>
T value_or_stop(const std::optional<T>& value) {
  if (!value) fatal("animation spline gave no value at the music time");
  return *value;
}

template <class T>
T sampled_value(const PackedSplines<T>& packed, const std::vector<BasicSpline<T>>& splines,
                ChannelPlayback& channel, float t) {
  // The unpacked path indexes without a check, relying on prepare_playback having checked this
  // index against the same animations.
  if (channel.packed) return value_or_stop(sample_packed(packed, channel.keys, t, channel.cursor));
  return value_or_stop(sample_clamped(splines[channel.spline], t, channel.cursor));
}

}  // namespace

void prepare_playback(std::span<const ModelAnimation> animations, AnimationPlayback& playback) {
  // Every store is emptied, arcs included, so new ranges start at key 0 and repeated rebuilds do
  // not grow the arrays.
  playback.channels.clear();
  playback.vectors.times.clear();
  playback.vectors.values.clear();
  playback.rotations.times.clear();
  playback.rotations.values.clear();
  playback.rotations.arcs.clear();
  for (size_t a = 0; a < animations.size(); ++a) {
    const ModelAnimation& animation = animations[a];
    const auto index = static_cast<uint32_t>(a);
    for (const AnimationBinding& binding : animation.bindings) {
      if (binding.property == kChannelScale) {
        const auto& spline = bound_spline(animation.scales, binding.spline, "animation binding scale spline");
        playback.channels.push_back(channel_of(binding, index, spline, playback.vectors));
      } else if (binding.property == kChannelRotation) {
        const auto& spline =
            bound_spline(animation.rotations, binding.spline, "animation binding rotation spline");
        playback.channels.push_back(channel_of(binding, index, spline, playback.rotations));
      } else {
        const auto& spline =
            bound_spline(animation.translations, binding.spline, "animation binding translation spline");
        playback.channels.push_back(channel_of(binding, index, spline, playback.vectors));
      }
    }
  }
}

void animate_nodes(std::span<const ModelAnimation> animations, AnimationPlayback& playback, float t,
                   std::span<NodeRecord> nodes) {
  for (ChannelPlayback& channel : playback.channels) {
    // The node index is checked every frame because `nodes` is passed anew and can be shorter than
    // the scene the bindings came from.
    if (channel.node >= nodes.size()) index_out_of_bounds("animation binding node", channel.node, nodes.size());
    NodeRecord& node = nodes[channel.node];
    const ModelAnimation& animation = animations[channel.animation];
    if (channel.property == kChannelScale) {
      const glm::vec3 s = sampled_value(playback.vectors, animation.scales, channel, t);
      // The comma operator writes the three components in one statement.
      node.scale[0] = s.x, node.scale[1] = s.y, node.scale[2] = s.z;
    } else if (channel.property == kChannelRotation) {
      const glm::quat q = sampled_value(playback.rotations, animation.rotations, channel, t);
      // Sampled quaternions are brought back to unit length, e.g. (0, 0, 0, 2) has length 2 and
      // becomes (0, 0, 0, 1).
      const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
      node.rotation[0] = q.x / length, node.rotation[1] = q.y / length;
      node.rotation[2] = q.z / length, node.rotation[3] = q.w / length;
    } else {
      const glm::vec3 v = sampled_value(playback.vectors, animation.translations, channel, t);
      node.translation[0] = v.x, node.translation[1] = v.y, node.translation[2] = v.z;
    }
  }
}
