/*
 * Flattens the default scene's node tree into a vector indexed by glTF node index. A breadth-first
 * walk records each reached node with its parent, and a node reached a second time is an error.
 * Each recorded node then receives its mesh or camera reference, its name and its local transform.
 * A transform given as a 16-element matrix is split by decompose_matrix; otherwise translation,
 * rotation and scale are read separately, each keeping its identity default when its list has the
 * wrong length. group_mesh_instances then gathers the positions of mesh nodes under each mesh
 * index.
 */
#include "assets/gltf_scene.hpp"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace {

// One queued node and its parent; the parent is empty for the scene's roots.
struct Visit {
  uint32_t node;
  std::optional<uint32_t> parent;
};

template <size_t N>
std::array<float, N> floats(const std::vector<double>& values, std::array<float, N> fallback) {
  // A list of any other length, including an empty one, keeps the whole fallback rather than being
  // copied in part.
  if (values.size() != N) return fallback;
  for (size_t i = 0; i < N; ++i) fallback[i] = static_cast<float>(values[i]);
  return fallback;
}

NodeTransform local_transform(const tinygltf::Node& node) {
  // A full matrix takes precedence, and the node's separate translation, rotation and scale are
  // then ignored.
  if (node.matrix.size() == 16) {
    std::array<double, 16> matrix;
    for (size_t i = 0; i < 16; ++i) matrix[i] = node.matrix[i];
    return decompose_matrix(matrix);
  }
  NodeTransform transform;
  transform.translation = floats<3>(node.translation, transform.translation);
  transform.rotation = floats<4>(node.rotation, transform.rotation);
  transform.scale = floats<3>(node.scale, transform.scale);
  return transform;
}

}  // namespace

NodeTransform decompose_matrix(const std::array<double, 16>& m) {
  // Element (row r, column c) of the column-major matrix.
  auto at = [&](int r, int c) { return m[c * 4 + r]; };
  // The length of column c is that axis's scale; a column (0, 2, 0) gives 2.
  auto column_length = [&](int c) { return std::sqrt(at(0, c) * at(0, c) + at(1, c) * at(1, c) + at(2, c) * at(2, c)); };
  // The determinant of the upper 3x3 block, expanded along its first row; a negative value means
  // the block mirrors.
  double determinant = at(0, 0) * (at(1, 1) * at(2, 2) - at(2, 1) * at(1, 2)) -
                       at(0, 1) * (at(1, 0) * at(2, 2) - at(2, 0) * at(1, 2)) +
                       at(0, 2) * (at(1, 0) * at(2, 1) - at(2, 0) * at(1, 1));
  double scale[3] = {column_length(0), column_length(1), column_length(2)};
  // Only z carries the mirror, so after division the three columns form a proper rotation. For
  // example, diag(1, 1, -1) has determinant -1 and gives scale (1, 1, -1).
  if (determinant < 0) scale[2] = -scale[2];

  NodeTransform out;
  out.translation = {static_cast<float>(m[12]), static_cast<float>(m[13]), static_cast<float>(m[14])};
  out.scale = {static_cast<float>(scale[0]), static_cast<float>(scale[1]), static_cast<float>(scale[2])};
  // Division by a zero scale in r is avoided; the rotation keeps its identity default.
  if (scale[0] == 0 || scale[1] == 0 || scale[2] == 0) return out;

  // The rotation matrix entry: each column divided by its signed scale, so a mirrored z column is
  // flipped back.
  auto r = [&](int row, int c) { return at(row, c) / scale[c]; };
  double trace = r(0, 0) + r(1, 1) + r(2, 2);
  double x, y, z, w;
  // Each branch divides by s taken from the largest of the quaternion's components, which keeps s
  // away from zero. For the identity, trace is 3, s is 4, w is 1 and x, y and z are 0.
  if (trace >= 0) {
    double s = std::sqrt(trace + 1.0) * 2;
    w = 0.25 * s;
    x = (r(2, 1) - r(1, 2)) / s;
    y = (r(0, 2) - r(2, 0)) / s;
    z = (r(1, 0) - r(0, 1)) / s;
  } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
    double s = std::sqrt(1.0 + r(0, 0) - r(1, 1) - r(2, 2)) * 2;
    w = (r(2, 1) - r(1, 2)) / s;
    x = 0.25 * s;
    y = (r(0, 1) + r(1, 0)) / s;
    z = (r(0, 2) + r(2, 0)) / s;
  } else if (r(1, 1) > r(2, 2)) {
    double s = std::sqrt(1.0 + r(1, 1) - r(0, 0) - r(2, 2)) * 2;
    w = (r(0, 2) - r(2, 0)) / s;
    x = (r(0, 1) + r(1, 0)) / s;
    y = 0.25 * s;
    z = (r(1, 2) + r(2, 1)) / s;
  } else {
    double s = std::sqrt(1.0 + r(2, 2) - r(0, 0) - r(1, 1)) * 2;
    w = (r(1, 0) - r(0, 1)) / s;
    x = (r(0, 2) + r(2, 0)) / s;
    y = (r(1, 2) + r(2, 1)) / s;
    z = 0.25 * s;
  }
  // Stored in glTF order, with w last.
  out.rotation = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(w)};
  return out;
}

Result<std::vector<SceneNode>> convert_scene_nodes(const tinygltf::Model& document) {
  // Without a default scene there is nothing to walk, and the result is an empty list rather than
  // an error.
  if (document.defaultScene < 0) return std::vector<SceneNode>();
  const tinygltf::Scene& scene = document.scenes[document.defaultScene];

  // References were checked at import, so every index below names a node.
  std::deque<Visit> queue;
  for (int root : scene.nodes) queue.push_back({static_cast<uint32_t>(root), std::nullopt});
  // Indexed by node; marks each node the walk has taken from the queue.
  std::vector<bool> reached(document.nodes.size(), false);
  std::vector<Visit> visited;
  while (!queue.empty()) {
    Visit visit = queue.front();
    queue.pop_front();
    // A node reached twice fails here, which also stops a cycle from looping forever.
    if (reached[visit.node])
      return Error("node " + std::to_string(visit.node) + " is reached twice from scene " +
                   std::to_string(document.defaultScene));
    reached[visit.node] = true;
    // Children are queued after their parent is taken, so each parent precedes its children in
    // visited.
    for (int child : document.nodes[visit.node].children)
      queue.push_back({static_cast<uint32_t>(child), visit.node});
    visited.push_back(visit);
  }

  // Positions the scene does not reach, below its highest node index, keep an
  // empty root in their place, so every node index stays a position.
  uint32_t count = 0;
  // The vector's size is the highest reached index plus one: reaching only nodes 0 and 5 gives 6
  // positions, with 1 to 4 left as empty roots.
  for (const Visit& visit : visited) count = std::max(count, visit.node + 1);
  std::vector<SceneNode> nodes(count);
  for (const Visit& visit : visited) {
    const tinygltf::Node& source = document.nodes[visit.node];
    SceneNode& node = nodes[visit.node];
    node.parent = visit.parent;
    // A node with both a mesh and a camera is stored as a mesh.
    if (source.mesh >= 0) {
      node.kind = kNodeKindMesh;
      node.index = static_cast<uint32_t>(source.mesh);
    } else if (source.camera >= 0) {
      node.kind = kNodeKindCamera;
      node.index = static_cast<uint32_t>(source.camera);
    }
    NodeTransform transform = local_transform(source);
    node.translation = transform.translation;
    node.rotation = transform.rotation;
    node.scale = transform.scale;
    if (!source.name.empty()) node.name = source.name;
  }
  return nodes;
}

// std::map keeps mesh indices ascending, and scanning p upward keeps each group's positions
// ascending. Mesh 2 at positions 0 and 4 and mesh 1 at position 3 give {1: [3]} and {2: [0, 4]}.
std::vector<MeshInstances> group_mesh_instances(const std::vector<SceneNode>& nodes) {
  std::map<uint32_t, std::vector<uint32_t>> groups;
  for (size_t p = 0; p < nodes.size(); ++p)
    if (nodes[p].kind == kNodeKindMesh) groups[nodes[p].index].push_back(static_cast<uint32_t>(p));
  std::vector<MeshInstances> out;
  for (auto& [mesh, members] : groups) out.push_back({mesh, std::move(members)});
  return out;
}
