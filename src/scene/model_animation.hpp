#pragma once

#include "assets/resource_formats.hpp"
#include "timeline/spline.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Which scene node a spline drives, and which of its properties.
struct AnimationBinding {
  uint32_t node;      // index into the scene's node records
  uint32_t spline;    // position in the list of `property` of the same ModelAnimation
  uint32_t property;  // 1 rotation, 2 scale, every other value translation
};

// One animation record of the scene: its splines by property, and one binding per channel.
struct ModelAnimation {
  std::vector<Vec3Spline> translations;
  std::vector<QuatSpline> rotations;
  std::vector<Vec3Spline> scales;
  std::vector<AnimationBinding> bindings;
};

// One Linear key per time, taking the next 3 (or 4: x, y, z, w) values, in
// stored order; as many keys as there are both times and whole value groups.
std::vector<Vec3SplineKey> animation_keys_vec3(std::span<const float> times, std::span<const float> values);
std::vector<QuatSplineKey> animation_keys_quat(std::span<const float> times, std::span<const float> values);

// The animations of a scene payload, one per animation record, their splines
// sorted by time. A channel, key-time or key-value range that passes the end
// of its section stops the program with the range end and the section length.
std::vector<ModelAnimation> build_model_animations(ByteSpan scene_payload_bytes);

// The same from a whole scene resource file; none when its payload cannot be
// read, in which case the model keeps the animations it had.
std::optional<std::vector<ModelAnimation>> animations_from_scene(ByteSpan scene_file);
