/*
 * Checks the post-processing dispatch size for several extents, checks the fields and matrix
 * products that frame_constants derives from FrameInputs, and checks where draw data begins in a
 * frame slot once the materials have been placed.
 */
#include "renderer/frame_constants.hpp"

#include <gtest/gtest.h>
#include <glm/matrix.hpp>

#include <cstring>
#include <string>

namespace {

bool same_bits(const glm::mat4& a, const glm::mat4& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

TEST(FrameConstants, PostProcessingDispatchCoversTheExtent) {
  struct Case { uint32_t w, h, x, y; };
  // The expected counts equal ceiling division by 8. For example, 1921 gives 241 and 1080 gives
  // 135, while an extent of 9 still needs 2 groups.
  for (const Case c : {Case{1921, 1081, 241, 136}, Case{1920, 1080, 240, 135}, Case{1, 1, 1, 1}, Case{8, 9, 1, 2}}) {
    const DispatchSize d = post_processing_dispatch(c.w, c.h);
    EXPECT_EQ(d.x, c.x) << c.w;
    EXPECT_EQ(d.y, c.y) << c.h;
    EXPECT_EQ(d.z, 1u);
  }
}

TEST(FrameConstants, FrameConstantsHoldTheProductsAndInverses) {
  FrameInputs inputs;
  inputs.elapsed_time = 1.5f;
  inputs.fade = 0.25f;
  inputs.width = 1920;
  inputs.height = 1080;
  inputs.camera = orbit_camera(4, 0.5f, 0.2f);
  const FrameConstants c = frame_constants(inputs);
  EXPECT_EQ(c.elapsed_time, 1.5f);
  EXPECT_EQ(c.fade, 0.25f);
  EXPECT_EQ(c.extent_f[0], 1920.0f);
  EXPECT_EQ(c.extent_f[1], 1080.0f);
  EXPECT_EQ(c.extent_u[0], 1920u);
  EXPECT_EQ(c.extent_u[1], 1080u);
  const glm::mat4 projection = projection_matrix(1920, 1080);
  // same_bits compares raw bytes, so each matrix must come from the same operations in the same
  // order, not merely be close in value.
  EXPECT_TRUE(same_bits(load_matrix(c.projection), projection));
  EXPECT_TRUE(same_bits(load_matrix(c.inverse_projection), glm::inverse(projection)));
  EXPECT_TRUE(same_bits(load_matrix(c.view), inputs.camera.view));
  EXPECT_TRUE(same_bits(load_matrix(c.inverse_view), inputs.camera.inverse_view));
  EXPECT_TRUE(same_bits(load_matrix(c.view_projection), projection * inputs.camera.view));
  EXPECT_TRUE(same_bits(load_matrix(c.inverse_view_projection), inputs.camera.inverse_view * glm::inverse(projection)));
  // Stored column by column: column 3 row 2 is float 14 of the block, column 2 row 3 float 11.
  EXPECT_EQ(c.projection[14], projection[3][2]);
  EXPECT_EQ(c.projection[11], projection[2][3]);
  EXPECT_EQ(c.view[12], inputs.camera.view[3][0]);
}

TEST(FrameConstants, DrawDataStartsBehindTheMaterialsAndTheLargestListFitsTheSlot) {
  EXPECT_EQ(draw_data_start(0), sizeof(FrameConstants));
  EXPECT_EQ(draw_data_start(3), sizeof(FrameConstants) + 3 * sizeof(GpuMaterial));
  // most is the largest material count whose bytes, added to FrameConstants, still fit in
  // FRAME_SLOT_SIZE. One material more must abort with the count in the message.
  const size_t most = (FRAME_SLOT_SIZE - sizeof(FrameConstants)) / sizeof(GpuMaterial);
  EXPECT_LE(draw_data_start(most), FRAME_SLOT_SIZE);
  EXPECT_DEATH(draw_data_start(most + 1), std::to_string(most + 1) + " materials do not fit the frame slot");
}

}  // namespace
