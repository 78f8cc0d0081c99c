#pragma once

#include "scene/camera.hpp"
#include "frame_data.h"

#include <glm/mat4x4.hpp>

#include <cstddef>
#include <cstdint>

// The GPU-facing numbers of a frame: the constant block, where the draw data
// starts, and the post-processing dispatch. Nothing here touches the GPU.

struct FrameInputs {
  float elapsed_time = 0.0f;
  float fade = 1.0f;
  uint32_t width = 0;
  uint32_t height = 0;
  Camera camera{};
};

FrameConstants frame_constants(const FrameInputs& inputs);

// Column-major, column 0 first.
void store_matrix(float (&out)[16], const glm::mat4& matrix);
glm::mat4 load_matrix(const float (&in)[16]);

// 408 + 16 x material count: where the draw data starts.
uint32_t draw_data_start(size_t material_count);

// Post-processing workgroups of 8 x 8 pixels covering the extent.
struct DispatchSize {
  uint32_t x, y, z;
};
DispatchSize post_processing_dispatch(uint32_t width, uint32_t height);
