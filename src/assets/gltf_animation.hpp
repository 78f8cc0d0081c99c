#pragma once

#include <vector>

#include "assets/gltf_document.hpp"
#include "assets/gltf_model.hpp"
#include "common/result.hpp"

// One clip per glTF animation with one channel per translation, rotation or
// scale channel; key times and flattened key values are read as stored
// (cubic-spline values keep their tangents). Channels that animate anything else
// (morph weights, an extension's "pointer"), or name no target node, are left out.
Result<std::vector<AnimationClip>> convert_animations(const tinygltf::Model& document);
