#pragma once

#include <array>
#include <vector>

#include "assets/gltf_document.hpp"
#include "assets/gltf_model.hpp"
#include "common/result.hpp"

struct NodeTransform {
  std::array<float, 3> translation{0, 0, 0};
  std::array<float, 4> rotation{0, 0, 0, 1};
  std::array<float, 3> scale{1, 1, 1};
};

// Splits a column-major affine matrix into translation (the fourth column),
// scale (the column lengths, z negated when the 3x3 part mirrors) and the
// rotation of the normalised columns. A zero column leaves no rotation to
// recover; the rotation is then the identity.
NodeTransform decompose_matrix(const std::array<double, 16>& matrix);

// The nodes of the default scene, walked breadth first from its roots and
// stored at their glTF node indices, up to the highest index the walk
// reaches; a position the walk does not reach holds an empty root node.
// Empty without a default scene. A node reached twice (under two parents, or
// in a cycle) is an error.
Result<std::vector<SceneNode>> convert_scene_nodes(const tinygltf::Model& document);

// One group per instanced mesh, in mesh index order; each group's node
// positions ascend.
std::vector<MeshInstances> group_mesh_instances(const std::vector<SceneNode>& nodes);
