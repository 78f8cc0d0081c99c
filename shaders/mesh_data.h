// Layout of a primitive's unpacked mesh data, shared by the C++ writer and
// the GLSL readers. All offsets are bytes from the start of the buffer.
//
//   0                      positions   vec3 x V (stride 12)
//   next, when flagged     normals     vec3 x V
//   next, when flagged     tangents    vec4 x V (stride 16; w is the bitangent's sign, -1 or 1)
//   next, when flagged     tex_coords  vec2 x V
//   index_offset           indices     u16 or u32 (index_offset is 4-aligned)
//   meshlet_offset         meshlet data (16-aligned), in u32 words:
//     [0, 4c)              MeshletDescriptor x c
//     [4c, 16c)            MeshletBounds x c
//     [16c, 16c + 4a)      vertex references, u32 each, padded with zeros to 4a
//     [16c + 4a, ...)      triangle corners, 3 bytes per triangle, local to the meshlet
//   where c = meshlet_count and a = meshlet_aux_count.
//
// MeshletDrawHeader.meshlet_words (4c) therefore points at the bounds and
// aux_words (16c + 4a) at the triangle bytes; the vertex references start at
// 4 x meshlet_words.
#ifndef TESSARY_MESH_DATA_H
#define TESSARY_MESH_DATA_H

#define MESH_HAS_NORMALS 1u
#define MESH_HAS_TANGENTS 2u
#define MESH_HAS_TEX_COORDS 4u

#define MESHLET_MAX_VERTICES 64u
#define MESHLET_MAX_TRIANGLES 124u
#define MESHLET_DESCRIPTOR_WORDS 4u
#define MESHLET_BOUNDS_WORDS 12u

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>

namespace mesh_data {

// Mirrors meshopt_Meshlet: offsets into the vertex references and triangle bytes.
struct MeshletDescriptor {
  uint32_t vertex_offset;
  uint32_t triangle_offset;
  uint32_t vertex_count;
  uint32_t triangle_count;
};
static_assert(sizeof(MeshletDescriptor) == MESHLET_DESCRIPTOR_WORDS * 4);

struct MeshletBounds {
  float center[3];
  float radius;
  float cone_apex[3];
  float cone_axis[3];
  float cone_cutoff;
  uint32_t padding;
};
static_assert(sizeof(MeshletBounds) == MESHLET_BOUNDS_WORDS * 4);
static_assert(offsetof(MeshletBounds, cone_cutoff) == 40);

// Bytes per vertex over all the streams the flags name.
constexpr uint32_t vertex_stride(uint32_t flags) {
  return 12 + (flags & MESH_HAS_NORMALS ? 12 : 0) + (flags & MESH_HAS_TANGENTS ? 16 : 0) +
         (flags & MESH_HAS_TEX_COORDS ? 8 : 0);
}

// Byte offsets of the vertex streams of a primitive with V vertices.
struct VertexStreams {
  uint32_t normals;
  uint32_t tangents;
  uint32_t tex_coords;
  uint32_t end;
};

constexpr VertexStreams vertex_streams(uint32_t vertex_count, uint32_t flags) {
  VertexStreams s{};
  uint32_t at = vertex_count * 12;
  s.normals = at;
  if (flags & MESH_HAS_NORMALS) at += vertex_count * 12;
  s.tangents = at;
  if (flags & MESH_HAS_TANGENTS) at += vertex_count * 16;
  s.tex_coords = at;
  if (flags & MESH_HAS_TEX_COORDS) at += vertex_count * 8;
  s.end = at;
  return s;
}

static_assert(vertex_streams(10, MESH_HAS_NORMALS | MESH_HAS_TEX_COORDS).tex_coords == 240);
static_assert(vertex_streams(10, MESH_HAS_NORMALS | MESH_HAS_TEX_COORDS).end == 320);
static_assert(vertex_streams(10, MESH_HAS_TANGENTS | MESH_HAS_TEX_COORDS).tex_coords == 280);
static_assert(vertex_streams(10, 7).end == 10 * vertex_stride(7));

}  // namespace mesh_data
#else
// GLSL twin of mesh_data::vertex_streams: returns (normals, tangents, tex_coords) byte offsets.
uvec3 mesh_vertex_streams(uint vertex_count, uint flags) {
  uint at = vertex_count * 12u;
  uvec3 s;
  s.x = at;
  if ((flags & MESH_HAS_NORMALS) != 0u) at += vertex_count * 12u;
  s.y = at;
  if ((flags & MESH_HAS_TANGENTS) != 0u) at += vertex_count * 16u;
  s.z = at;
  return s;
}
#endif

#endif
