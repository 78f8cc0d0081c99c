#pragma once

#include "assets/gltf_model.hpp"
#include "assets/resource_writer.hpp"

// The scene resource's records from a converted model: one node record per
// scene node, one range per instanced mesh (ascending mesh order), and the
// animation clips as channels with linear keys (channels the player could not
// sample, without keys or without a node record, are left out).
SceneContent scene_content(const ImportedModel& model);
