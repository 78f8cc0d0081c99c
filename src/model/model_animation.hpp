#pragma once

#include "timeline/spline.hpp"

#include <cstdint>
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
