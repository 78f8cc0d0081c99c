#include "scene/camera.hpp"

#include "scene_fixtures.hpp"

#include <gtest/gtest.h>
#include <glm/matrix.hpp>

#include <cmath>
#include <vector>

namespace {

// The projection from its definition: 40 degrees of vertical field of view,
// near 0.1, far 1000, each factor the f32 nearest to its exact value.
TEST(Camera, ProjectionMapsTheFrustumOntoTheClipVolume) {
  const double focal = 1.0 / std::tan(20.0 * 3.14159265358979323846 / 180.0);
  const double near = 0.1, far = 1000.0;
  struct Extent { uint32_t width, height; };
  for (const Extent e : {Extent{1920, 1080}, Extent{1280, 720}, Extent{1, 1}, Extent{720, 1280}, Extent{7, 3}}) {
    SCOPED_TRACE(testing::Message() << e.width << "x" << e.height);
    const glm::mat4 p = projection_matrix(e.width, e.height);
    const float aspect = float(e.width) / float(e.height);
    EXPECT_EQ(p[1][1], -float(focal));
    EXPECT_EQ(p[0][0], float(focal) / aspect);
    EXPECT_EQ(p[2][2], float(far / (near - far)));
    EXPECT_EQ(p[3][2], float(near * far / (near - far)));
    EXPECT_EQ(p[2][3], -1.0f);
    int set = 0;
    for (int i = 0; i < 16; ++i) set += p[i / 4][i % 4] != 0.0f;
    EXPECT_EQ(set, 5);

    const auto ndc = [&](glm::vec3 v) {
      const glm::vec4 c = p * glm::vec4(v, 1);
      EXPECT_FLOAT_EQ(c.w, -v.z);
      return glm::vec3(c) / c.w;
    };
    // The corners of the frustum at any depth land on the corners of the
    // screen, +Y up in the world is up on the screen (negative y in Vulkan),
    // the near plane at depth 0, the far plane at depth 1.
    for (const float d : {0.1f, 3.0f, 700.0f}) {
      const float top = d / float(focal);
      const glm::vec3 corner = ndc({top * aspect, top, -d});
      EXPECT_NEAR(corner.x, 1.0f, 1e-5f) << d;
      EXPECT_NEAR(corner.y, -1.0f, 1e-5f) << d;
    }
    EXPECT_NEAR(ndc({0, 0, -0.1f}).z, 0.0f, 1e-6f);
    EXPECT_NEAR(ndc({0, 0, -1000.0f}).z, 1.0f, 1e-6f);
    EXPECT_LT(ndc({0, 0, -1.0f}).z, ndc({0, 0, -2.0f}).z);
  }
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
  reset_world_matrices(worlds, nodes, {});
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
