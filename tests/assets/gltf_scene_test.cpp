/*
 * Checks how a glTF scene becomes a flat node list. decompose_matrix splits a column-major 4x4
 * matrix into a translation, an x-y-z-w quaternion and a scale. The conversion walks the default
 * scene from its roots and stores each node at its glTF index together with its parent. A node
 * with a mesh is of kind mesh even when it also has a camera, and a node reached a second time
 * fails the import. A file without a default scene keeps no nodes or mesh instances, while its
 * animations still convert, and group_mesh_instances gathers mesh nodes by mesh index.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "assets/gltf_model.hpp"
#include "assets/gltf_scene.hpp"
#include "gltf_fixture.hpp"

using namespace gltf_fixture;

namespace {

// Writes the document as "model" into a test folder and converts it through convert_and_count,
// which also counts the same file the light way, so every test here exercises both paths.
Result<ImportedModel> convert(const Document& d) { return convert_and_count(d.write(test_folder(), "model")); }

void expect_near(const std::array<float, 4>& actual, const std::array<float, 4>& expected) {
  // The streamed component index names which of the four values failed.
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << "component " << i;
}

// Column-major matrix of translation t, rotation by `angle` about axis `axis` (0 x, 1 y, 2 z) and scale s.
std::array<double, 16> trs(std::array<double, 3> t, int axis, double angle, std::array<double, 3> s) {
  double c = std::cos(angle), n = std::sin(angle);
  std::array<double, 9> r{};  // row-major rotation
  // a and b are the other two axes in cyclic order, so for axis 2 they are x then y and the block
  // becomes the usual right-handed z rotation with c, -n in the top row and n, c below.
  int a = (axis + 1) % 3, b = (axis + 2) % 3;
  r[axis * 3 + axis] = 1;
  r[a * 3 + a] = c;
  r[a * 3 + b] = -n;
  r[b * 3 + a] = n;
  r[b * 3 + b] = c;
  std::array<double, 16> m{};
  // Storing r[row][col] at m[col*4+row] turns row-major into column-major, and multiplying by
  // s[col] scales each column, giving translation times rotation times scale; for example, about x
  // with scale {2, 5, 0.5}, column 1 becomes (0, 5c, 5n).
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) m[col * 4 + row] = r[row * 3 + col] * s[col];
  // The fourth column holds the translation, as in the glTF node matrix below, where 5, 6 and 7
  // come last.
  m[12] = t[0], m[13] = t[1], m[14] = t[2], m[15] = 1;
  return m;
}

}  // namespace

TEST(DecomposeMatrix, SplitsTranslationRotationAndScale) {
  // acos(0) is a quarter turn; a quarter turn about one axis gives a quaternion whose axis
  // component and w both equal sqrt(0.5), which is h.
  const double quarter = std::acos(0.0);
  const float h = static_cast<float>(std::sqrt(0.5));
  struct Case {
    const char* name;
    std::array<double, 16> matrix;
    std::array<float, 3> translation, scale;
    std::array<float, 4> rotation;
  };
  for (const Case& c : {
           // The determinant is negative: the mirror is expected to land in a negative z scale
           // while the rotation stays the identity.
           Case{"mirrored diagonal", {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, -4, 0, 0, 0, 0, 1}, {0, 0, 0}, {2, 3, -4}, {0, 0, 0, 1}},
           Case{"about z", trs({1, 2, 3}, 2, quarter, {1, 1, 1}), {1, 2, 3}, {1, 1, 1}, {0, 0, h, h}},
           Case{"about x, scaled", trs({0, 0, 0}, 0, quarter, {2, 5, 0.5}), {0, 0, 0}, {2, 5, 0.5}, {h, 0, 0, h}},
           // A half turn has trace -1 and takes the largest-diagonal branches.
           Case{"half turn about x", trs({0, 0, 0}, 0, 2 * quarter, {1, 1, 1}), {0, 0, 0}, {1, 1, 1}, {1, 0, 0, 0}},
           Case{"half turn about y", trs({0, 0, 0}, 1, 2 * quarter, {1, 1, 1}), {0, 0, 0}, {1, 1, 1}, {0, 1, 0, 0}},
           Case{"half turn about z", trs({0, 0, 0}, 2, 2 * quarter, {3, 3, 3}), {0, 0, 0}, {3, 3, 3}, {0, 0, 1, 0}},
       }) {
    SCOPED_TRACE(c.name);
    NodeTransform t = decompose_matrix(c.matrix);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(t.translation[i], c.translation[i], 1e-6);
      EXPECT_NEAR(t.scale[i], c.scale[i], 1e-6);
    }
    expect_near(t.rotation, c.rotation);
  }
  // The second column is all zero, so there is no rotation to recover, and the y scale must come
  // out as exactly zero.
  NodeTransform flat = decompose_matrix({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  EXPECT_EQ(flat.scale[1], 0.0f);
  EXPECT_EQ(flat.rotation, (std::array<float, 4>{0, 0, 0, 1})) << "a zero column leaves the identity";
}

TEST(GltfSceneNodes, BreadthFirstWalkStoredByNodeIndex) {
  Document d;
  int mesh = d.add_mesh({{"POSITION", d.add_floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3)}});
  d.gltf["cameras"] = json::array({{{"type", "perspective"}, {"perspective", {{"yfov", 1.0}, {"znear", 0.1}}}}});
  d.gltf["scene"] = 0;
  d.gltf["scenes"] = json::array({{{"nodes", {0}}}});
  // Node 0 lists child 2 before child 1, and node 2 gives a matrix instead of separate
  // translation, rotation and scale.
  d.gltf["nodes"] = json::array({
      {{"name", "root"}, {"children", {2, 1}}, {"translation", {1, 2, 3}}},
      {{"mesh", mesh}, {"camera", 0}, {"rotation", {0, 0, 1, 0}}, {"scale", {2, 2, 2}}},
      {{"children", {3}}, {"matrix", {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, -4, 0, 5, 6, 7, 1}}},
      {{"name", "eye"}, {"camera", 0}},
  });
  auto model = convert(d);
  ASSERT_TRUE(model.ok()) << model.error().chain();
  const std::vector<SceneNode>& nodes = model->nodes;
  ASSERT_EQ(nodes.size(), 4u);
  // Each node sits at its glTF index, not at its place in the visit order, so node 2, visited
  // before node 1, still lands at index 2; parent is an index into this same vector.
  EXPECT_EQ(nodes[0].parent, std::nullopt);
  EXPECT_EQ(nodes[1].parent, 0u);
  EXPECT_EQ(nodes[2].parent, 0u);
  EXPECT_EQ(nodes[3].parent, 2u);

  EXPECT_EQ(nodes[0].kind, kNodeKindEmpty);
  EXPECT_EQ(nodes[0].name, "root");
  EXPECT_EQ(nodes[0].translation, (std::array<float, 3>{1, 2, 3}));
  // Only a translation was given for the root, so rotation and scale fall back to the identity
  // quaternion and one.
  EXPECT_EQ(nodes[0].rotation, (std::array<float, 4>{0, 0, 0, 1}));
  EXPECT_EQ(nodes[0].scale, (std::array<float, 3>{1, 1, 1}));
  EXPECT_EQ(nodes[1].kind, kNodeKindMesh) << "a mesh wins over a camera";
  EXPECT_EQ(nodes[1].index, static_cast<uint32_t>(mesh));
  EXPECT_EQ(nodes[1].rotation, (std::array<float, 4>{0, 0, 1, 0}));
  EXPECT_EQ(nodes[1].name, std::nullopt);
  // Node 2's matrix is the mirrored diagonal from DecomposeMatrix plus the translation 5, 6, 7.
  EXPECT_EQ(nodes[2].translation, (std::array<float, 3>{5, 6, 7}));
  EXPECT_EQ(nodes[2].scale, (std::array<float, 3>{2, 3, -4}));
  EXPECT_EQ(nodes[3].kind, kNodeKindCamera);
  EXPECT_EQ(nodes[3].index, 0u);
  EXPECT_EQ(nodes[3].name, "eye");
}

TEST(GltfSceneNodes, WithoutADefaultSceneThereAreNoNodesButStillClips) {
  // Scenes exist, but no "scene" key names a default one.
  Document d;
  d.gltf["scenes"] = json::array({{{"nodes", {0}}}});
  d.gltf["nodes"] = json::array({json::object(), {{"mesh", 0}}});
  d.add_mesh({{"POSITION", d.add_floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3)}});
  int times = d.add_floats({0, 1}, "SCALAR", 1);
  int values = d.add_floats({0, 0, 0, 1, 1, 1}, "VEC3", 3);
  d.gltf["animations"] = json::array({{{"channels", {{{"sampler", 0}, {"target", {{"node", 1}, {"path", "scale"}}}}}},
                                       {"samplers", {{{"input", times}, {"output", values}}}}}});
  auto model = convert(d);
  ASSERT_TRUE(model.ok()) << model.error().chain();
  EXPECT_TRUE(model->nodes.empty());
  EXPECT_TRUE(model->mesh_instances.empty());
  ASSERT_EQ(model->animations.size(), 1u);
  ASSERT_EQ(model->animations[0].channels.size(), 1u);
  // The channel keeps glTF node index 1 even though no node list was built.
  EXPECT_EQ(model->animations[0].channels[0].node, 1u);
}

TEST(GltfSceneNodes, NodesReachedTwiceAreImportErrors) {
  struct Case {
    const char* name;
    json roots;
    json nodes;
    const char* message;
  };
  for (const Case& c : {
           // Each message names the node found the second time; in the cycle, the walk starts at
           // 0, goes to 1 and returns to 0.
           Case{"two parents", {0, 1}, json::array({{{"children", {2}}}, {{"children", {2}}}, json::object()}),
                "node 2 is reached twice"},
           Case{"root and child", {0, 1}, json::array({{{"children", {1}}}, json::object()}), "node 1 is reached twice"},
           Case{"cycle", {0}, json::array({{{"children", {1}}}, {{"children", {0}}}}), "node 0 is reached twice"},
       }) {
    SCOPED_TRACE(c.name);
    Document d;
    d.gltf["scene"] = 0;
    d.gltf["scenes"] = json::array({{{"nodes", c.roots}}});
    d.gltf["nodes"] = c.nodes;
    auto model = convert(d);
    ASSERT_FALSE(model.ok());
    EXPECT_NE(model.error().chain().find(c.message), std::string::npos) << model.error().chain();
  }
}

TEST(GltfMeshInstances, GroupNodePositionsByMesh) {
  // Slots 0 and 2 stay default-constructed, and slot 5 is a camera whose index 1 must not count as
  // mesh 1.
  std::vector<SceneNode> nodes(6);
  auto mesh = [](uint32_t index) {
    SceneNode node;
    node.kind = kNodeKindMesh;
    node.index = index;
    return node;
  };
  nodes[1] = mesh(0);
  nodes[3] = mesh(0);
  nodes[4] = mesh(2);
  nodes[5].kind = kNodeKindCamera;
  nodes[5].index = 1;
  // Groups follow mesh order and list node indices in node order.
  std::vector<MeshInstances> groups = group_mesh_instances(nodes);
  ASSERT_EQ(groups.size(), 2u) << "mesh 1 has no node and no group";
  EXPECT_EQ(groups[0].mesh, 0u);
  EXPECT_EQ(groups[0].nodes, (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(groups[1].mesh, 2u);
  EXPECT_EQ(groups[1].nodes, (std::vector<uint32_t>{4}));
}
