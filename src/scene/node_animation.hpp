#pragma once

#include "assets/scene_resource.hpp"
#include "scene/model_animation.hpp"
#include "scene/packed_spline.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// One binding as the frame plays it.
struct ChannelPlayback {
  uint32_t node;
  uint32_t property;
  PackedSpline keys;  // when `packed`
  bool packed;
  // Otherwise the spline is the animation's own, sampled as it stands.
  uint32_t animation;
  uint32_t spline;
  size_t cursor;  // the key segment sampled last, kept from frame to frame
};

// The animations of one scene made ready for sampling every frame: a
// playback per binding in animation and binding order, and the splines of
// Linear keys packed (translations and scales in one store, rotations in the
// other).
struct AnimationPlayback {
  std::vector<ChannelPlayback> channels;
  PackedSplines<glm::vec3> vectors;
  PackedSplines<glm::quat> rotations;
};

// Rebuilds `playback` for `animations`, reusing its storage. A spline index
// out of range stops the program.
void prepare_playback(std::span<const ModelAnimation> animations, AnimationPlayback& playback);

// Samples every binding at t, in animation and binding order, into `nodes`
// (a later binding wins); sampled rotations are normalised. `playback` was
// prepared for these animations. A node index out of range, or a spline that
// gives no value at t (no keys, a NaN time), stops the program.
void animate_nodes(std::span<const ModelAnimation> animations, AnimationPlayback& playback, float t,
                   std::span<NodeRecord> nodes);
