#pragma once

#include <array>
#include <cstdint>
#include <vector>

// One indexed triangle mesh with every attribute the player reads.
struct MeshData {
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 3>> normals;
  std::vector<std::array<float, 4>> tangents;  // w is the bitangent sign
  std::vector<std::array<float, 2>> tex_coords;
  std::vector<uint16_t> indices;
};

// A square in the XZ plane, facing +Y, with texture coordinates repeated `tiles` times.
MeshData make_plane(float size, float tiles);

// An axis-aligned cube with one texture square per face.
MeshData make_box(float size);

MeshData make_sphere(float radius, int rings, int segments);

// A torus around the Y axis.
MeshData make_torus(float radius, float tube, int rings, int segments);
