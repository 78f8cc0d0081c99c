#version 460
#extension GL_EXT_mesh_shader : require
#extension GL_EXT_shader_8bit_storage : require
#include "frame_data.h"
#include "simple_vertex.glsl"

// One work group per meshlet (x) and instance (z) of the draw's run, which
// starts at first_meshlet and first_instance: the device's limits on work
// groups split a primitive's draw into several.
layout(local_size_x = 64) in;
layout(triangles, max_vertices = 64, max_primitives = 124) out;

layout(push_constant) uniform Push {
  DrawPushConstants draw;
};

layout(buffer_reference, std430, buffer_reference_align = 4) readonly buffer WordStream {
  uint values[];
};

layout(buffer_reference, std430, buffer_reference_align = 1) readonly buffer ByteStream {
  uint8_t values[];
};

layout(location = SIMPLE_LOCATION_WORLD_POSITION) out vec3 out_world_position[];
layout(location = SIMPLE_LOCATION_WORLD_NORMAL) out vec3 out_world_normal[];
layout(location = SIMPLE_LOCATION_TEX_COORD) out vec2 out_tex_coord[];
layout(location = SIMPLE_LOCATION_WORLD_TANGENT) out vec4 out_world_tangent[];

void main() {
  uint meshlet = draw.first_meshlet + gl_WorkGroupID.x;
  uint64_t data = draw_data_address(draw.data_offset_and_slot);
  MeshletDrawHeader header = MeshletDrawHeaderBlock(data).header;
  InstanceTransform instance = InstanceBlock(data + 16ul).instances[draw.first_instance + gl_WorkGroupID.z];

  // draw.address is the meshlet data; its descriptors come first.
  uint64_t meshlets = join_address(draw.address);
  WordStream words = WordStream(meshlets);
  uint vertex_offset = words.values[MESHLET_DESCRIPTOR_WORDS * meshlet];
  uint triangle_offset = words.values[MESHLET_DESCRIPTOR_WORDS * meshlet + 1u];
  uint vertex_count = words.values[MESHLET_DESCRIPTOR_WORDS * meshlet + 2u];
  uint triangle_count = words.values[MESHLET_DESCRIPTOR_WORDS * meshlet + 3u];
  SetMeshOutputsEXT(vertex_count, triangle_count);

  uint64_t mesh = join_address(header.buffer_address);
  uint flags = attribute_flags_of(draw.flags_and_material);
  uint references = 4u * header.meshlet_words + vertex_offset;
  for (uint i = gl_LocalInvocationIndex; i < vertex_count; i += gl_WorkGroupSize.x) {
    SimpleVertex vertex = simple_vertex(mesh, draw.vertex_count, flags, words.values[references + i], instance);
    gl_MeshVerticesEXT[i].gl_Position = vertex.clip_position;
    out_world_position[i] = vertex.world_position;
    out_world_normal[i] = vertex.world_normal;
    out_tex_coord[i] = vertex.tex_coord;
    out_world_tangent[i] = vertex.world_tangent;
  }

  ByteStream corners = ByteStream(meshlets + uint64_t(header.aux_words) * 4ul + uint64_t(triangle_offset));
  for (uint t = gl_LocalInvocationIndex; t < triangle_count; t += gl_WorkGroupSize.x) {
    gl_PrimitiveTriangleIndicesEXT[t] =
        uvec3(uint(corners.values[3u * t]), uint(corners.values[3u * t + 1u]), uint(corners.values[3u * t + 2u]));
  }
}
