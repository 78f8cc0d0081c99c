// Vertex pulling shared by Simple.vert and Simple.mesh.glsl, so both stages
// hand Simple.frag exactly the same values.
#ifndef TESSARY_SIMPLE_VERTEX_GLSL
#define TESSARY_SIMPLE_VERTEX_GLSL

#include "frame_data.h"
#include "mesh_data.h"
#include "simple_locations.h"

// Vertex streams are tightly packed floats: a vec3 array would have a stride of 16.
layout(buffer_reference, std430, buffer_reference_align = 4) readonly buffer FloatStream {
  float values[];
};

struct SimpleVertex {
  vec4 clip_position;
  vec3 world_position;
  // Zero when the mesh has no normals; the fragment stage then uses the face normal.
  vec3 world_normal;
  vec2 tex_coord;
  // xyz: the tangent, zero when the mesh has none; w: the bitangent's sign.
  vec4 world_tangent;
};

SimpleVertex simple_vertex(uint64_t mesh_address, uint vertex_count, uint attribute_flags, uint vertex,
                           InstanceTransform instance) {
  FloatStream stream = FloatStream(mesh_address);
  uvec3 offsets = mesh_vertex_streams(vertex_count, attribute_flags);
  uint at = 3u * vertex;
  vec3 position = vec3(stream.values[at], stream.values[at + 1u], stream.values[at + 2u]);

  vec3 normal = vec3(0.0);
  if ((attribute_flags & MESH_HAS_NORMALS) != 0u) {
    at = offsets.x / 4u + 3u * vertex;
    normal = vec3(stream.values[at], stream.values[at + 1u], stream.values[at + 2u]);
  }
  vec4 tangent = vec4(0.0, 0.0, 0.0, 1.0);
  if ((attribute_flags & MESH_HAS_TANGENTS) != 0u) {
    at = offsets.y / 4u + 4u * vertex;
    tangent = vec4(stream.values[at], stream.values[at + 1u], stream.values[at + 2u], stream.values[at + 3u]);
  }
  vec2 tex_coord = vec2(0.0);
  if ((attribute_flags & MESH_HAS_TEX_COORDS) != 0u) {
    at = offsets.z / 4u + 2u * vertex;
    tex_coord = vec2(stream.values[at], stream.values[at + 1u]);
  }

  mat4 world = load_mat4(instance.world);
  SimpleVertex result;
  result.clip_position = load_mat4(instance.model_view_projection) * vec4(position, 1.0);
  result.world_position = (world * vec4(position, 1.0)).xyz;
  // The cofactor matrix is the inverse transpose times the determinant, so it
  // gives the same normal directions without an inverse; the determinant's
  // sign keeps them pointing outwards under a mirroring world matrix.
  mat3 m = mat3(world);
  mat3 cofactor = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
  float determinant_sign = dot(m[0], cofactor[0]) < 0.0 ? -1.0 : 1.0;
  result.world_normal = determinant_sign * (cofactor * normal);
  result.tex_coord = tex_coord;
  // Tangents follow the surface like positions do. A mirroring world matrix
  // flips the stored handedness, as it flips the cross product of the
  // transformed normal and tangent.
  result.world_tangent = vec4(m * tangent.xyz, tangent.w * determinant_sign);
  return result;
}

#endif
