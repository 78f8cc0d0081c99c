/*
 * Tests the CPU side of frame preparation: the projection, orbit camera and music time, local and
 * world matrices of the node tree, spline animation of node records, instance and draw lists built
 * from mesh ranges, camera choice, frame constants, and the per-frame scene update. Most matrix
 * checks compare raw bits against glm's operators, explicit scalar formulas or a plain walk to the
 * root, so any change in arithmetic order fails. Bad indices, cycles and oversized lists are
 * checked as death tests with their messages.
 */
#include "renderer/frame_maths.hpp"

#include "timeline/spline.hpp"

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Builds a node record by copying 3, 4 and 3 floats into the raw arrays. The rotation is x, y, z,
// w with w last, so the defaults give an identity transform with the given parent.
NodeRecord node(uint32_t parent, glm::vec3 t = glm::vec3(0), glm::vec4 r = glm::vec4(0, 0, 0, 1),
                glm::vec3 s = glm::vec3(1), uint32_t kind = 0, uint64_t name_hash = 0) {
  NodeRecord n{};
  n.parent = parent;
  n.kind = kind;
  std::memcpy(n.translation, &t[0], 12);
  std::memcpy(n.rotation, &r[0], 16);
  std::memcpy(n.scale, &s[0], 12);
  n.name_hash = name_hash;
  return n;
}

// Byte comparison, so results that differ only in the last bit of a float still count as
// different.
bool same_bits(const glm::mat4& a, const glm::mat4& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// The direct walk: collect the local matrices up to the root, multiply from the root down.
glm::mat4 walk_to_root(const std::vector<NodeRecord>& nodes, uint32_t k) {
  std::vector<glm::mat4> chain;
  for (uint32_t at = k;; at = nodes[at].parent) {
    chain.push_back(local_matrix(nodes[at]));
    if (nodes[at].parent == kNoParent) break;
  }
  glm::mat4 world = chain.back();
  // i runs down from size - 2 to 0, so each step multiplies the world matrix so far by the next
  // child's local matrix, root first.
  for (size_t i = chain.size() - 1; i-- > 0;) world = multiply(world, chain[i]);
  return world;
}

// Turns time and value pairs into linear keys, so the tests can write short splines inline;
// quat_spline does the same for rotations.
Vec3Spline vec3_spline(std::vector<std::pair<float, glm::vec3>> keys) {
  std::vector<Vec3SplineKey> out;
  for (auto& [t, v] : keys) out.push_back(Vec3SplineKey{t, v, Vec3KeyInterpolation::Linear});
  return spline_from_keys(out);
}

QuatSpline quat_spline(std::vector<std::pair<float, glm::quat>> keys) {
  std::vector<QuatSplineKey> out;
  for (auto& [t, q] : keys) out.push_back(QuatSplineKey{t, q, QuatKeyInterpolation::Linear});
  return spline_from_keys(out);
}

TEST(FrameMaths, ProjectionHasTheExactConstants) {
  const glm::mat4 p = projection_matrix(1920, 1080);
  EXPECT_EQ(1920.0f / 1080.0f, 1.7777778f);
  EXPECT_EQ(p[0][0], 1.5454561f);
  // p[1][1] is negative, so it is negated before its bits are compared. The exact bit patterns fix
  // the float results of the projection's constants.
  EXPECT_EQ(std::bit_cast<uint32_t>(-p[1][1]), 0x402FD6ACu);
  EXPECT_EQ(std::bit_cast<uint32_t>(p[2][2]), 0xBF800347u);
  EXPECT_EQ(std::bit_cast<uint32_t>(p[3][2]), 0xBDCCD20Bu);
  EXPECT_EQ(p[2][3], -1.0f);
  // Everything else is zero.
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      // set marks the five entries a perspective matrix uses: three diagonal scales, plus column 2
      // row 3 and column 3 row 2.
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
  // A point above the view axis lands at negative NDC y, which is the upper half of the screen in
  // Vulkan's downward NDC.
  EXPECT_LT(ndc({0, 1, -5, 1}).y, 0.0f);
}

TEST(FrameMaths, PostProcessingDispatchCoversTheExtent) {
  struct Case { uint32_t w, h, x, y; };
  for (const Case c : {Case{1921, 1081, 241, 136}, Case{1920, 1080, 240, 135}, Case{1, 1, 1, 1}, Case{8, 9, 1, 2}}) {
    const DispatchSize d = post_processing_dispatch(c.w, c.h);
    EXPECT_EQ(d.x, c.x) << c.w;
    EXPECT_EQ(d.y, c.y) << c.h;
    EXPECT_EQ(d.z, 1u);
  }
}

TEST(FrameMaths, MusicTimeEndsTheDemoOnlyPastOneHundredSeconds) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  EXPECT_EQ(f32_seconds(seconds(100)), 100.0f);
  EXPECT_FALSE(demo_over(f32_seconds(seconds(100))));
  // Exactly 100 seconds still plays and one millisecond more ends the demo, so the test is
  // strictly greater than 100.
  EXPECT_TRUE(demo_over(f32_seconds(seconds(100) + milliseconds(1))));
  EXPECT_FALSE(demo_over(0.0f));
  // 61.5e9 nanoseconds converts to 61.5 seconds within float tolerance.
  EXPECT_FLOAT_EQ(f32_seconds(std::chrono::nanoseconds(61'500'000'000)), 61.5f);
}

TEST(FrameMaths, LocalMatrixIsTranslationRotationScaleWithTheQuaternionAsStored) {
  // A quarter turn about Z, scaled by (2, 3, 4), moved to (1, 2, 3).
  const float h = std::sqrt(0.5f);
  const glm::mat4 m = local_matrix(node(kNoParent, {1, 2, 3}, {0, 0, h, h}, {2, 3, 4}));
  // (1,0,0) is scaled to (2,0,0), turned a quarter about Z to (0,2,0), and moved by (1,2,3) to
  // give (1,4,3).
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

TEST(FrameMaths, LocalMatrixAndProductGiveTheBitsOfTheScalarFormulas) {
  // Rotations that are neither unit nor simple, scales of both signs.
  const std::vector<NodeRecord> nodes = {
      node(kNoParent, {0.1f, -7.3f, 1e3f}, {0.3f, -0.7f, 0.11f, 0.62f}, {1.7f, -0.3f, 2.9f}),
      node(kNoParent, {-5, 0.25f, 3}, {-1.3f, 0.01f, 2.2f, -0.4f}, {1e-3f, 7, -1}),
      node(kNoParent, {1, 2, 3}, {0.577f, 0.577f, -0.577f, 1e-4f}, {3, 3, 3})};
  for (const NodeRecord& n : nodes) {
    const float x = n.rotation[0], y = n.rotation[1], z = n.rotation[2], w = n.rotation[3];
    const float sx = n.scale[0], sy = n.scale[1], sz = n.scale[2];
    glm::mat4 expected;
    // Each column is a rotation column multiplied by that axis's scale, written out so the
    // expected bits fix both the formula and its order of operations. Column 3 carries the
    // translation.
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
  // child_world_matrix must equal the parent's world matrix multiplied by the child's local
  // matrix, bit for bit.
  EXPECT_TRUE(same_bits(child_world_matrix(a, nodes[2]), a * local_matrix(nodes[2])));
}

TEST(FrameMaths, WorldMatricesOfADeepChainAreBitIdenticalToTheWalkToTheRoot) {
  // 300 nodes, each the child of the next one (children before parents), with
  // awkward rotations and scales so that any other product order shows.
  std::vector<NodeRecord> nodes;
  const uint32_t n = 300;
  for (uint32_t i = 0; i < n; ++i) {
    const float a = 0.37f * float(i);
    const glm::vec4 r = glm::vec4(std::sin(a), 0.3f, std::cos(a), 0.9f + 0.01f * float(i % 7));
    // Node i's parent is i + 1 and the last node has none, so the chain climbs from node 0 to root
    // 299 with every child stored before its parent.
    nodes.push_back(node(i + 1 < n ? i + 1 : kNoParent, {0.1f * float(i), -0.3f, 0.7f}, r,
                         {1.01f, 0.99f, 1.0f + 0.001f * float(i)}));
  }
  // A second tree whose root comes first.
  nodes.push_back(node(kNoParent, {5, 0, 0}));
  // Node n + 1's parent is n, the root appended just before it, so this tree is stored parent
  // first.
  nodes.push_back(node(n, {0, 1, 0}, {0.2f, 0.1f, 0.3f, 0.9f}));

  WorldMatrices worlds;
  // The cache is sized to the node count before any world_matrix query.
  reset_world_matrices(worlds, nodes.size());
  // Ask in an order that meets half-done chains: the middle first.
  std::vector<uint32_t> order = {150, 0, n + 1, 299, 42};
  // After the scattered queries, every node is asked again in index order, so nodes answered from
  // the cache must still match a fresh walk.
  for (uint32_t i = 0; i < nodes.size(); ++i) order.push_back(i);
  for (uint32_t k : order) {
    ASSERT_TRUE(same_bits(world_matrix(worlds, nodes, k), walk_to_root(nodes, k))) << "node " << k;
  }
}

TEST(FrameMaths, WorldMatrixStopsOnABadParentOrACycle) {
  // Node 1 names parent 7 in a list of two, and the query for node 2 is past the end. Each message
  // gives the bad index and the count.
  std::vector<NodeRecord> nodes = {node(kNoParent), node(7)};
  WorldMatrices worlds;
  reset_world_matrices(worlds, nodes.size());
  EXPECT_DEATH(world_matrix(worlds, nodes, 1), "index out of bounds: scene node parent 7 of 2");
  EXPECT_DEATH(world_matrix(worlds, nodes, 2), "index out of bounds: scene node 2 of 2");
  // Each node is the other's parent, so no walk ever reaches kNoParent.
  std::vector<NodeRecord> cycle = {node(1), node(0)};
  reset_world_matrices(worlds, cycle.size());
  EXPECT_DEATH(world_matrix(worlds, cycle, 0), "cycle");
}

TEST(FrameMaths, AnimationWritesEveryBindingAndTheLaterOneWins) {
  std::vector<NodeRecord> nodes = {node(kNoParent), node(0)};
  ModelAnimation first;
  first.translations.push_back(vec3_spline({{0, {0, 0, 0}}, {2, {2, 4, 6}}}));
  first.rotations.push_back(quat_spline({{0, glm::quat(2, 0, 0, 0)}}));  // w = 2: normalised to 1
  first.scales.push_back(vec3_spline({{0, {3, 3, 3}}}));
  // Each binding gives a node, a spline index and a channel: node 1 takes translation 0 and
  // rotation 0, and node 0 takes scale 0.
  first.bindings = {{1, 0, 0}, {1, 0, kChannelRotation}, {0, 0, kChannelScale}};
  ModelAnimation second;
  second.translations.push_back(vec3_spline({{0, {9, 9, 9}}}));
  second.bindings = {{1, 0, 7}};  // any other property is a translation
  std::vector<ModelAnimation> animations = {first, second};

  // The same cursors vector is passed again to the later animate_nodes call.
  std::vector<size_t> cursors;
  // At time 1 the second animation writes node 1's translation after the first one does, so it
  // ends at (9,9,9) rather than the interpolated (1,2,3).
  animate_nodes(animations, 1.0f, nodes, cursors);
  EXPECT_EQ(glm::vec3(nodes[1].translation[0], nodes[1].translation[1], nodes[1].translation[2]),
            glm::vec3(9, 9, 9));
  EXPECT_EQ(nodes[1].rotation[3], 1.0f);
  EXPECT_EQ(nodes[0].scale[0], 3.0f);

  animations.pop_back();
  animate_nodes(animations, 1.0f, nodes, cursors);
  // Without the second animation, time 1 is halfway between the keys at 0 and 2, so y is 4 / 2 =
  // 2.
  EXPECT_EQ(nodes[1].translation[1], 2.0f);
}

TEST(FrameMaths, AnimationStopsOnAnIndexOutOfRange) {
  std::vector<NodeRecord> nodes = {node(kNoParent)};
  ModelAnimation animation;
  animation.translations.push_back(vec3_spline({{0, {0, 0, 0}}}));
  animation.bindings = {{3, 0, 0}};
  std::vector<size_t> cursors;
  EXPECT_DEATH(animate_nodes(std::vector{animation}, 0.0f, nodes, cursors),
               "index out of bounds: animation binding node 3 of 1");
  animation.bindings = {{0, 1, 0}};
  EXPECT_DEATH(animate_nodes(std::vector{animation}, 0.0f, nodes, cursors),
               "index out of bounds: animation binding translation spline 1 of 1");
  animation.bindings = {{0, 0, kChannelRotation}};
  EXPECT_DEATH(animate_nodes(std::vector{animation}, 0.0f, nodes, cursors),
               "index out of bounds: animation binding rotation spline 0 of 0");
  animation.translations[0] = Vec3Spline{};
  animation.bindings = {{0, 0, 0}};
  // An empty spline has no value at any time, so sampling it aborts.
  EXPECT_DEATH(animate_nodes(std::vector{animation}, 0.0f, nodes, cursors), "no value");
}

TEST(FrameMaths, InstancesFollowTheRangesAndTheirIndexEntries) {
  std::vector<NodeRecord> nodes = {node(kNoParent, {1, 0, 0}), node(0, {0, 2, 0}), node(kNoParent, {0, 0, 3})};
  // Each range gives its first entry in index_list, its count and its mesh. Range 0 takes entries
  // 1 and 2, range 1 takes entries 0 to 2, and range 2 starts at 3 with nothing.
  const std::vector<RangeRecord> ranges = {{1, 2, 4, 0}, {0, 3, 1, 0}, {3, 0, 0, 0}};
  const std::vector<uint32_t> index_list = {2, 1, 1, 0};
  WorldMatrices worlds;
  reset_world_matrices(worlds, nodes.size());
  std::vector<uint32_t> instances;
  std::vector<DrawRecord> draws;
  build_instances(ranges, index_list, nodes, worlds, instances, draws);
  // The node indices are copied per range in range order: {1, 1}, then {2, 1, 1}.
  EXPECT_EQ(instances, (std::vector<uint32_t>{1, 1, 2, 1, 1}));
  // Each instance's world matrix is ready.
  EXPECT_EQ(worlds.matrices[1][3], glm::vec4(1, 2, 0, 1));
  EXPECT_EQ(worlds.matrices[2][3], glm::vec4(0, 0, 3, 1));
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].mesh, 4u);
  EXPECT_EQ(draws[0].first_instance, 0u);
  EXPECT_EQ(draws[0].instance_count, 2u);
  EXPECT_EQ(draws[1].first_instance, 2u);
  EXPECT_EQ(draws[1].instance_count, 3u);
  EXPECT_EQ(draws[2].first_instance, 5u);
  // An empty range still gets a draw record, starting where the previous range ended.
  EXPECT_EQ(draws[2].instance_count, 0u);
}

TEST(FrameMaths, InstancesStopOnARangePastTheIndexList) {
  std::vector<NodeRecord> nodes = {node(kNoParent)};
  WorldMatrices worlds;
  reset_world_matrices(worlds, 1);
  std::vector<uint32_t> instances;
  std::vector<DrawRecord> draws;
  const std::vector<uint32_t> index_list = {0, 0};
  // A range ends at first plus count, 1 + 2 = 3, which is past a list of 2.
  EXPECT_DEATH(build_instances(std::vector<RangeRecord>{{1, 2, 0, 0}}, index_list, nodes, worlds, instances, draws),
               "index out of bounds: mesh instance range end 3 of 2");
  // The end is computed wider than 32 bits, so 0xFFFFFFFF + 2 is reported as 4294967297 instead of
  // wrapping to 1.
  EXPECT_DEATH(build_instances(std::vector<RangeRecord>{{0xFFFFFFFFu, 2, 0, 0}}, index_list, nodes, worlds,
                               instances, draws),
               "range end 4294967297 of 2");
  const std::vector<uint32_t> bad_node = {5};
  EXPECT_DEATH(build_instances(std::vector<RangeRecord>{{0, 1, 0, 0}}, bad_node, nodes, worlds, instances, draws),
               "index out of bounds: scene node 5 of 1");
}

TEST(FrameMaths, CameraNodeIsTheFirstCameraWithTheShotHash) {
  const float h = std::sqrt(0.5f);
  std::vector<NodeRecord> nodes = {
      node(kNoParent, {9, 9, 9}, {0, 0, 0, 1}, {1, 1, 1}, 0, 77),  // not a camera
      node(kNoParent, {0, 0, 10}, {0, 0, 0.5f, 0}, {1, 1, 1}, kNodeKindCamera, 77),  // unnormalised
      node(kNoParent, {0, 5, 0}, {-h, 0, 0, h}, {1, 1, 1}, kNodeKindCamera, 77),
  };
  // Node 0 has the hash but is not a camera, so the first camera with hash 77 is node 1. No node
  // carries hash 78.
  EXPECT_EQ(find_camera_node(nodes, 77), 1u);
  EXPECT_EQ(find_camera_node(nodes, 78), std::nullopt);

  WorldMatrices worlds;
  reset_world_matrices(worlds, nodes.size());
  // The camera's inverse view is the chosen node's world matrix, which for a root node is its
  // local matrix; the view is that matrix's inverse.
  const Camera camera = choose_camera(77, nodes, worlds, OrbitState{});
  EXPECT_TRUE(same_bits(camera.inverse_view, local_matrix(nodes[1])));
  EXPECT_TRUE(same_bits(camera.view, glm::inverse(local_matrix(nodes[1]))));
  EXPECT_EQ(camera.inverse_view[0][0], 0.5f);  // 1 - 2 z^2 with z = 0.5, as stored

  // No camera of that name, or no shot: the orbit camera.
  const Camera orbit = orbit_camera(5.0f, 0.0f, 0.0f);
  // An unknown hash and no shot both fall back to the orbit camera of a default OrbitState, which
  // matches distance 5, yaw 0 and pitch 0.
  EXPECT_TRUE(same_bits(choose_camera(78, nodes, worlds, OrbitState{}).view, orbit.view));
  EXPECT_TRUE(same_bits(choose_camera(std::nullopt, nodes, worlds, OrbitState{}).view, orbit.view));
}

TEST(FrameMaths, OrbitCameraLooksAtTheOriginFromItsSphere) {
  struct Case { float distance, yaw, pitch; };
  for (const Case c : {Case{5, 0, 0}, Case{3, 1.2f, 0.4f}, Case{10, -2.0f, -0.7f}}) {
    const Camera camera = orbit_camera(c.distance, c.yaw, c.pitch);
    // Yaw turns the eye about Y and pitch lifts it toward +Y, so at yaw 0 and pitch 0 the eye sits
    // at (0, 0, distance).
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
  // The start camera sits at z = 5 and looks at the origin, so the view's translation column is
  // (0, 0, -5).
  EXPECT_EQ(start.view[3], glm::vec4(0, 0, -5, 1));
}

TEST(FrameMaths, FrameConstantsHoldTheProductsAndInverses) {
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
  EXPECT_TRUE(same_bits(load_matrix(c.projection), projection));
  EXPECT_TRUE(same_bits(load_matrix(c.inverse_projection), glm::inverse(projection)));
  EXPECT_TRUE(same_bits(load_matrix(c.view), inputs.camera.view));
  EXPECT_TRUE(same_bits(load_matrix(c.inverse_view), inputs.camera.inverse_view));
  EXPECT_TRUE(same_bits(load_matrix(c.view_projection), projection * inputs.camera.view));
  EXPECT_TRUE(same_bits(load_matrix(c.inverse_view_projection), inputs.camera.inverse_view * glm::inverse(projection)));
  // Stored column by column: column 3 row 2 of the projection is float 11 of the block.
  EXPECT_EQ(std::bit_cast<uint32_t>(c.projection[14]), 0xBDCCD20Bu);
  EXPECT_EQ(c.projection[11], -1.0f);
}

TEST(FrameMaths, DrawDataStartsBehindTheMaterials) {
  // 408 bytes of constants come first and each material takes 16, so 3 materials start the draw
  // data at 408 + 48 = 456.
  EXPECT_EQ(draw_data_start(0), 408u);
  EXPECT_EQ(draw_data_start(3), 456u);
  // 524262 is the largest material count that still fits the slot; one more aborts with the count
  // in the message.
  EXPECT_EQ(draw_data_start(524262), 408u + 16u * 524262u);
  EXPECT_DEATH(draw_data_start(524263), "524263 materials do not fit the frame slot");
}

TEST(FrameMaths, UpdateSceneReusesItsListsAndClearsThemWithoutAScene) {
  const std::vector<NodeRecord> nodes = {node(kNoParent, {1, 0, 0}), node(0, {0, 1, 0})};
  const std::vector<RangeRecord> ranges = {{0, 2, 0, 0}};
  const std::vector<uint32_t> index_list = {1, 1};
  ModelAnimation animation;
  animation.translations.push_back(vec3_spline({{0, {0, 0, 0}}, {10, {10, 0, 0}}}));
  animation.bindings = {{0, 0, 0}};
  const std::vector<ModelAnimation> animations = {animation};

  FrameLists lists;
  // At time 5 the spline moves node 0 to x = 5, and node 1 adds its own y of 1, so its world
  // origin is (5,1,0).
  update_scene(nodes, ranges, index_list, animations, 5.0f, lists);
  ASSERT_EQ(lists.instance_nodes, (std::vector<uint32_t>{1, 1}));
  EXPECT_EQ(instance_list(lists).worlds[1][3], glm::vec4(5, 1, 0, 1));
  EXPECT_EQ(nodes[0].translation[0], 1.0f);  // the scene's own records never change
  update_scene(nodes, ranges, index_list, animations, 2.0f, lists);
  // The second call rebuilds the lists instead of appending to them, so there are still two
  // instances.
  EXPECT_EQ(lists.instance_nodes.size(), 2u);
  EXPECT_EQ(instance_list(lists).worlds[1][3], glm::vec4(2, 1, 0, 1));
  // Music that jumps back lands in the earlier segment, whatever the cursor says.
  update_scene(nodes, ranges, index_list, animations, 9.5f, lists);
  update_scene(nodes, ranges, index_list, animations, 0.5f, lists);
  // Time 0.5 gives x = 0.5 even though the previous call was at 9.5.
  EXPECT_EQ(instance_list(lists).worlds[1][3], glm::vec4(0.5f, 1, 0, 1));
  clear_scene(lists);
  EXPECT_TRUE(lists.animated_nodes.empty());
  EXPECT_TRUE(lists.instance_nodes.empty());
  EXPECT_TRUE(lists.draw_records.empty());
}

}  // namespace
