#pragma once

#include "assets/scene_resource.hpp"
#include "scene/model_animation.hpp"

#include <cstddef>
#include <span>
#include <vector>

// Samples every binding at t, in animation and binding order, into `nodes`
// (a later binding wins); sampled rotations are normalised. `cursors` keeps
// per binding the key segment it sampled last, kept from frame to frame. A
// node or spline index out of range, or a spline without keys, stops the program.
void animate_nodes(std::span<const ModelAnimation> animations, float t, std::span<NodeRecord> nodes,
                   std::vector<size_t>& cursors);
