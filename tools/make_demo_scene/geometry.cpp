/*
 * Builds the vertex and index arrays for a plane, a box, a UV sphere and a torus, each returned as
 * a MeshData. Every builder appends vertices through add_vertex, which keeps the four attribute
 * arrays the same length. The plane, sphere and torus then lay triangles over a rows-by-columns
 * vertex grid with add_grid_indices, while the box writes its own six indices per face. Indices
 * are 16-bit, so a mesh must stay at or below 65536 vertices or the casts wrap.
 */
#include "geometry.hpp"

#include <cmath>
#include <numbers>

namespace {

using Vec3 = std::array<float, 3>;

// Appends one entry to each attribute array, so all four stay equally long; add_mesh takes the
// position count as the count for every attribute.
void add_vertex(MeshData& mesh, Vec3 position, Vec3 normal, std::array<float, 4> tangent, std::array<float, 2> uv) {
  mesh.positions.push_back(position);
  mesh.normals.push_back(normal);
  mesh.tangents.push_back(tangent);
  mesh.tex_coords.push_back(uv);
}

// Triangles of a (rows + 1) x (columns + 1) vertex grid starting at `first`,
// wound counter-clockwise seen from the side the normals point to.
void add_grid_indices(MeshData& mesh, uint16_t first, int rows, int columns) {
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      // Row-major numbering: each row holds columns + 1 vertices, so row rr starts rr * (columns +
      // 1) after first.
      auto at = [&](int rr, int cc) { return static_cast<uint16_t>(first + rr * (columns + 1) + cc); };
      // Two triangles per cell; a 1 x 1 grid starting at 0 gives 0, 2, 3, 0, 3, 1.
      mesh.indices.insert(mesh.indices.end(), {at(r, c), at(r + 1, c), at(r + 1, c + 1), at(r, c), at(r + 1, c + 1), at(r, c + 1)});
    }
}

}  // namespace

MeshData make_plane(float size, float tiles) {
  MeshData mesh;
  float h = size / 2;
  // Example: size 10 and tiles 4 put the corners at x and z of plus or minus 5, with texture
  // coordinates from (0, 0) to (4, 4).
  for (int r = 0; r <= 1; ++r)
    for (int c = 0; c <= 1; ++c)
      add_vertex(mesh, {-h + c * size, 0, -h + r * size}, {0, 1, 0}, {1, 0, 0, 1}, {c * tiles, r * tiles});
  add_grid_indices(mesh, 0, 1, 1);
  return mesh;
}

MeshData make_box(float size) {
  MeshData mesh;
  float h = size / 2;
  // Per face: normal, then the face's u and v directions (u x v = normal).
  const std::array<std::array<Vec3, 3>, 6> faces = {{
      {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},
      {{{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}},
      {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}},
      {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},
      {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}},
      {{{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}},
  }};
  // Four vertices per face, 24 in all, so faces share neither normals nor texture corners.
  for (const auto& [n, u, v] : faces) {
    // Index of this face's first vertex, the base for its six indices.
    auto first = static_cast<uint16_t>(mesh.positions.size());
    for (int r = 0; r <= 1; ++r)
      for (int c = 0; c <= 1; ++c) {
        // su and sv are -1 or +1 and pick the corner; on the +X face, c = 0 and r = 0 give h * (1,
        // -1, 1).
        float su = c * 2 - 1.0f, sv = r * 2 - 1.0f;
        Vec3 p = {h * (n[0] + su * u[0] + sv * v[0]), h * (n[1] + su * u[1] + sv * v[1]), h * (n[2] + su * u[2] + sv * v[2])};
        // The tangent is the face's u direction with sign 1; v texture runs 1 - r so the image's
        // top row lands at +v.
        add_vertex(mesh, p, n, {u[0], u[1], u[2], 1}, {float(c), 1.0f - r});
      }
    // Corners 0 to 3 lie at -u-v, +u-v, -u+v, +u+v; with u x v = n these
    // two triangles face along n.
    mesh.indices.insert(mesh.indices.end(), {first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 3),
                                             first, static_cast<uint16_t>(first + 3), static_cast<uint16_t>(first + 2)});
  }
  return mesh;
}

MeshData make_sphere(float radius, int rings, int segments) {
  MeshData mesh;
  const float pi = std::numbers::pi_v<float>;
  // rings + 1 rows of segments + 1 vertices: the first and last columns share positions at the
  // seam so u can run from 0 to 1, and the first and last rows collapse onto the poles.
  for (int r = 0; r <= rings; ++r) {
    float theta = pi * r / rings;  // from the north pole down
    for (int s = 0; s <= segments; ++s) {
      float phi = 2 * pi * s / segments;
      Vec3 n = {std::sin(theta) * std::cos(phi), std::cos(theta), -std::sin(theta) * std::sin(phi)};
      // The tangent points where phi grows, which is also where u grows.
      add_vertex(mesh, {n[0] * radius, n[1] * radius, n[2] * radius}, n, {-std::sin(phi), 0, -std::cos(phi), 1},
                 {float(s) / segments, float(r) / rings});
    }
  }
  add_grid_indices(mesh, 0, rings, segments);
  return mesh;
}

MeshData make_torus(float radius, float tube, int rings, int segments) {
  MeshData mesh;
  const float pi = std::numbers::pi_v<float>;
  for (int r = 0; r <= rings; ++r) {
    float around = 2 * pi * r / rings;  // around the Y axis
    float ca = std::cos(around), sa = std::sin(around);
    for (int s = 0; s <= segments; ++s) {
      float across = 2 * pi * s / segments;  // around the tube
      float cb = std::cos(across), sb = std::sin(across);
      Vec3 n = {cb * ca, sb, -cb * sa};
      Vec3 p = {(radius + tube * cb) * ca, tube * sb, -(radius + tube * cb) * sa};
      // The texture repeats four times around the ring and once around the tube; the tangent
      // follows the ring.
      add_vertex(mesh, p, n, {-sa, 0, -ca, 1}, {float(r) / rings * 4, float(s) / segments});
    }
  }
  add_grid_indices(mesh, 0, rings, segments);
  return mesh;
}
