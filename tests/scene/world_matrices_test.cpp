#include "scene/world_matrices.hpp"

#include "scene_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(WorldMatrices, LocalMatrixIsTranslationRotationScaleWithTheQuaternionAsStored) {
  // A quarter turn about Z, scaled by (2, 3, 4), moved to (1, 2, 3).
  const float h = std::sqrt(0.5f);
  const glm::mat4 m = local_matrix(node(kNoParent, {1, 2, 3}, {0, 0, h, h}, {2, 3, 4}));
  const glm::vec4 x = m * glm::vec4(1, 0, 0, 1);
  EXPECT_NEAR(x.x, 1.0f, 1e-6f);
  EXPECT_NEAR(x.y, 4.0f, 1e-6f);
  EXPECT_NEAR(x.z, 3.0f, 1e-6f);
  EXPECT_EQ(m[3], glm::vec4(1, 2, 3, 1));

  // An unnormalised rotation is not normalised: (0, 0, 2, 0) gives 1 - 2 z^2 = -7 on the diagonal.
  const glm::mat4 u = local_matrix(node(kNoParent, {}, {0, 0, 2, 0}));
  EXPECT_EQ(u[0][0], -7.0f);
  EXPECT_EQ(u[1][1], -7.0f);
  EXPECT_EQ(u[2][2], 1.0f);
}

TEST(WorldMatrices, LocalMatrixAndProductGiveTheBitsOfTheScalarFormulas) {
  // Rotations that are neither unit nor simple, scales of both signs.
  const std::vector<NodeRecord> nodes = {
      node(kNoParent, {0.1f, -7.3f, 1e3f}, {0.3f, -0.7f, 0.11f, 0.62f}, {1.7f, -0.3f, 2.9f}),
      node(kNoParent, {-5, 0.25f, 3}, {-1.3f, 0.01f, 2.2f, -0.4f}, {1e-3f, 7, -1}),
      node(kNoParent, {1, 2, 3}, {0.577f, 0.577f, -0.577f, 1e-4f}, {3, 3, 3})};
  for (const NodeRecord& n : nodes) {
    const float x = n.rotation[0], y = n.rotation[1], z = n.rotation[2], w = n.rotation[3];
    const float sx = n.scale[0], sy = n.scale[1], sz = n.scale[2];
    glm::mat4 expected;
    expected[0] = glm::vec4(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0) * sx;
    expected[1] = glm::vec4(2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0) * sy;
    expected[2] = glm::vec4(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0) * sz;
    expected[3] = glm::vec4(n.translation[0], n.translation[1], n.translation[2], 1);
    EXPECT_TRUE(same_bits(local_matrix(n), expected)) << x;
  }
  // Full matrices, every entry awkward, so that any other summation order shows.
  glm::mat4 a, b;
  for (int i = 0; i < 16; ++i) {
    a[i / 4][i % 4] = std::sin(0.7f * float(i)) * std::pow(10.0f, float(i % 3));
    b[i / 4][i % 4] = std::cos(1.3f * float(i) + 0.2f) / (1.0f + float(i % 5));
  }
  EXPECT_TRUE(same_bits(multiply(a, b), a * b));
  EXPECT_TRUE(same_bits(multiply(b, a), b * a));
}

TEST(WorldMatrices, WorldMatricesOfADeepChainAreBitIdenticalToTheWalkToTheRoot) {
  // 300 nodes, each the child of the next one (children before parents), with
  // awkward rotations and scales so that any other product order shows.
  std::vector<NodeRecord> nodes;
  const uint32_t n = 300;
  for (uint32_t i = 0; i < n; ++i) {
    const float a = 0.37f * float(i);
    const glm::vec4 r = glm::vec4(std::sin(a), 0.3f, std::cos(a), 0.9f + 0.01f * float(i % 7));
    nodes.push_back(node(i + 1 < n ? i + 1 : kNoParent, {0.1f * float(i), -0.3f, 0.7f}, r,
                         {1.01f, 0.99f, 1.0f + 0.001f * float(i)}));
  }
  // A second tree whose root comes first.
  nodes.push_back(node(kNoParent, {5, 0, 0}));
  nodes.push_back(node(n, {0, 1, 0}, {0.2f, 0.1f, 0.3f, 0.9f}));

  WorldMatrices worlds;
  reset_world_matrices(worlds, nodes, {});
  // Ask in an order that meets half-done chains: the middle first.
  std::vector<uint32_t> order = {150, 0, n + 1, 299, 42};
  for (uint32_t i = 0; i < nodes.size(); ++i) order.push_back(i);
  for (uint32_t k : order) {
    ASSERT_TRUE(same_bits(world_matrix(worlds, nodes, k), walk_to_root(nodes, k))) << "node " << k;
  }
}

TEST(WorldMatrices, WorldMatrixStopsOnABadParentOrACycle) {
  std::vector<NodeRecord> nodes = {node(kNoParent), node(7)};
  WorldMatrices worlds;
  reset_world_matrices(worlds, nodes, {});
  EXPECT_DEATH(world_matrix(worlds, nodes, 1), "index out of bounds: scene node parent 7 of 2");
  EXPECT_DEATH(world_matrix(worlds, nodes, 2), "index out of bounds: scene node 2 of 2");
  std::vector<NodeRecord> cycle = {node(1), node(0)};
  reset_world_matrices(worlds, cycle, {});
  EXPECT_DEATH(world_matrix(worlds, cycle, 0), "cycle");
}

}  // namespace
