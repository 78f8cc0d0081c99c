#pragma once

#include "assets/material_info.hpp"
#include "frame_data.h"

// Flag bit k when slot k is a colour; slot values are the colour unchanged or,
// for an image, its texture element: the image index + 1 (element 0 is the
// font atlas).
GpuMaterial gpu_material(const MaterialInfo& material);

// The material of a model that has none, so that material 0 always exists:
// glTF's default material, all colours.
GpuMaterial default_gpu_material();
