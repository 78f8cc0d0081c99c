#version 460
#include "frame_data.h"
#include "simple_vertex.glsl"

layout(push_constant) uniform Push {
  DrawPushConstants draw;
};

layout(location = SIMPLE_LOCATION_WORLD_POSITION) out vec3 out_world_position;
layout(location = SIMPLE_LOCATION_WORLD_NORMAL) out vec3 out_world_normal;
layout(location = SIMPLE_LOCATION_TEX_COORD) out vec2 out_tex_coord;
layout(location = SIMPLE_LOCATION_WORLD_TANGENT) out vec4 out_world_tangent;

void main() {
  // The draw's block of instances lies at its data offset; its own run starts
  // at first_instance (the draws start at instance 0).
  InstanceBlock instances = InstanceBlock(draw_data_address(draw.data_offset_and_slot));
  SimpleVertex vertex = simple_vertex(join_address(draw.address), draw.vertex_count,
                                      attribute_flags_of(draw.flags_and_material), gl_VertexIndex,
                                      instances.instances[draw.first_instance + gl_InstanceIndex]);
  gl_Position = vertex.clip_position;
  out_world_position = vertex.world_position;
  out_world_normal = vertex.world_normal;
  out_tex_coord = vertex.tex_coord;
  out_world_tangent = vertex.world_tangent;
}
