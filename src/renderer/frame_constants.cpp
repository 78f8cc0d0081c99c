/*
 * Builds the per-frame constant block, finds where draw data starts in a frame slot and sizes the
 * post-processing dispatch. frame_constants takes its projection from projection_matrix and copies
 * it, its inverse, the camera's two view matrices and both products into the block through
 * store_matrix.
 */
#include "renderer/frame_constants.hpp"

#include "common/fatal.hpp"

#include <glm/matrix.hpp>

#include <cstring>
#include <string>

void store_matrix(float (&out)[16], const glm::mat4& matrix) { std::memcpy(out, &matrix[0][0], sizeof(out)); }

glm::mat4 load_matrix(const float (&in)[16]) {
  glm::mat4 matrix;
  std::memcpy(&matrix[0][0], in, sizeof(in));
  return matrix;
}

FrameConstants frame_constants(const FrameInputs& inputs) {
  const glm::mat4 projection = projection_matrix(inputs.width, inputs.height);
  const glm::mat4 inverse_projection = glm::inverse(projection);
  // Value-initialised so any field not set below is zero.
  FrameConstants constants{};
  constants.elapsed_time = inputs.elapsed_time;
  constants.fade = inputs.fade;
  constants.extent_f[0] = static_cast<float>(inputs.width);
  constants.extent_f[1] = static_cast<float>(inputs.height);
  constants.extent_u[0] = inputs.width;
  constants.extent_u[1] = inputs.height;
  store_matrix(constants.projection, projection);
  store_matrix(constants.inverse_projection, inverse_projection);
  store_matrix(constants.view, inputs.camera.view);
  store_matrix(constants.inverse_view, inputs.camera.inverse_view);
  store_matrix(constants.view_projection, projection * inputs.camera.view);
  // The inverse of projection × view is inverse_view × inverse_projection, with the factors
  // reversed.
  store_matrix(constants.inverse_view_projection, inputs.camera.inverse_view * inverse_projection);
  return constants;
}

uint32_t draw_data_start(size_t material_count) {
  // Computed in 64 bits so a huge material count cannot wrap before the check against
  // FRAME_SLOT_SIZE.
  const uint64_t start = FRAME_CONSTANTS_SIZE + uint64_t(sizeof(GpuMaterial)) * material_count;
  if (start > FRAME_SLOT_SIZE) {
    fatal("the model's " + std::to_string(material_count) + " materials do not fit the frame slot");
  }
  return static_cast<uint32_t>(start);
}

DispatchSize post_processing_dispatch(uint32_t width, uint32_t height) {
  // Rounds up: a width of 1921 gives (1921 + 7) / 8 = 241 groups, and 1920 gives 240; a zero
  // extent gives zero groups.
  return DispatchSize{(width + 7) / 8, (height + 7) / 8, 1};
}
