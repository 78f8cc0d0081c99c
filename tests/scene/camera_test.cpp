#include "scene/camera.hpp"

#include "scene_fixtures.hpp"

#include <gtest/gtest.h>
#include <glm/matrix.hpp>

#include <cmath>
#include <vector>

namespace {

TEST(Camera, ProjectionHasTheExactConstants) {
  const glm::mat4 p = projection_matrix(1920, 1080);
  EXPECT_EQ(1920.0f / 1080.0f, 1.7777778f);
  EXPECT_EQ(p[0][0], 1.5454561f);
  EXPECT_EQ(std::bit_cast<uint32_t>(-p[1][1]), 0x402FD6ACu);
  EXPECT_EQ(std::bit_cast<uint32_t>(p[2][2]), 0xBF800347u);
  EXPECT_EQ(std::bit_cast<uint32_t>(p[3][2]), 0xBDCCD20Bu);
  EXPECT_EQ(p[2][3], -1.0f);
  // Everything else is zero.
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      const bool set = (c == r && c < 3) || (c == 2 && r == 3) || (c == 3 && r == 2);
      if (!set) {
        EXPECT_EQ(p[c][r], 0.0f) << c << "," << r;
      }
    }
  }
  // Near plane at depth 0, far plane at depth 1, +Y up on screen.
  auto ndc = [&](glm::vec4 v) { const glm::vec4 c = p * v; return glm::vec3(c) / c.w; };
  EXPECT_NEAR(ndc({0, 0, -0.1f, 1}).z, 0.0f, 1e-6f);
  EXPECT_NEAR(ndc({0, 0, -1000.0f, 1}).z, 1.0f, 1e-6f);
  EXPECT_LT(ndc({0, 1, -5, 1}).y, 0.0f);
}

TEST(Camera, CameraNodeIsTheFirstCameraWithTheShotHash) {
  const float h = std::sqrt(0.5f);
  std::vector<NodeRecord> nodes = {
      node(kNoParent, {9, 9, 9}, {0, 0, 0, 1}, {1, 1, 1}, 0, 77),  // not a camera
      node(kNoParent, {0, 0, 10}, {0, 0, 0.5f, 0}, {1, 1, 1}, kNodeKindCamera, 77),  // unnormalised
      node(kNoParent, {0, 5, 0}, {-h, 0, 0, h}, {1, 1, 1}, kNodeKindCamera, 77),
  };
  EXPECT_EQ(find_camera_node(nodes, 77), 1u);
  EXPECT_EQ(find_camera_node(nodes, 78), std::nullopt);

  WorldMatrices worlds;
  reset_world_matrices(worlds, nodes.size());
  const Camera camera = choose_camera(77, nodes, worlds, OrbitState{});
  EXPECT_TRUE(same_bits(camera.inverse_view, local_matrix(nodes[1])));
  EXPECT_TRUE(same_bits(camera.view, glm::inverse(local_matrix(nodes[1]))));
  EXPECT_EQ(camera.inverse_view[0][0], 0.5f);  // 1 - 2 z^2 with z = 0.5, as stored

  // No camera of that name, or no shot: the orbit camera.
  const Camera orbit = orbit_camera(5.0f, 0.0f, 0.0f);
  EXPECT_TRUE(same_bits(choose_camera(78, nodes, worlds, OrbitState{}).view, orbit.view));
  EXPECT_TRUE(same_bits(choose_camera(std::nullopt, nodes, worlds, OrbitState{}).view, orbit.view));
}

TEST(Camera, OrbitCameraLooksAtTheOriginFromItsSphere) {
  struct Case { float distance, yaw, pitch; };
  for (const Case c : {Case{5, 0, 0}, Case{3, 1.2f, 0.4f}, Case{10, -2.0f, -0.7f}}) {
    const Camera camera = orbit_camera(c.distance, c.yaw, c.pitch);
    const glm::vec3 eye = c.distance * glm::vec3(-std::sin(c.yaw) * std::cos(c.pitch), std::sin(c.pitch),
                                                 std::cos(c.yaw) * std::cos(c.pitch));
    const glm::vec3 placed(camera.inverse_view[3]);
    EXPECT_NEAR(glm::distance(placed, eye), 0.0f, 1e-5f);
    // The origin lies straight ahead, on the view's -Z axis.
    const glm::vec4 origin = camera.view * glm::vec4(0, 0, 0, 1);
    EXPECT_NEAR(origin.x, 0.0f, 1e-5f);
    EXPECT_NEAR(origin.y, 0.0f, 1e-5f);
    EXPECT_NEAR(origin.z, -c.distance, 1e-4f);
    // World +Y stays up on screen.
    EXPECT_GT((camera.view * glm::vec4(0, 1, 0, 0)).y, 0.0f);
  }
  const Camera start = orbit_camera(5, 0, 0);
  EXPECT_EQ(start.view[3], glm::vec4(0, 0, -5, 1));
}

}  // namespace
