#version 460
#extension GL_EXT_nonuniform_qualifier : require
#include "frame_data.h"

layout(set = 1, binding = 0) uniform sampler samplers[4];
layout(set = 1, binding = 1) uniform texture2D textures[];

layout(push_constant) uniform Push {
  DrawPushConstants draw;
};

layout(location = 0) in vec3 in_world_position;
layout(location = 1) in vec3 in_world_normal;
layout(location = 2) in vec2 in_tex_coord;

layout(location = 0) out vec4 out_color;

// A slot is either a packed RGBA8 colour or a texture element (image index + 1).
vec4 material_slot(GpuMaterial material, uint slot, uint color_flag) {
  uint value = material.slot_values[slot];
  if ((material.flags & color_flag) != 0u) return unpackUnorm4x8(value);
  return texture(sampler2D(textures[nonuniformEXT(value)], samplers[SAMPLER_LINEAR_REPEAT]), in_tex_coord);
}

void main() {
  FrameBlock frame = frame_block(draw.data_offset_and_slot);
  GpuMaterial material = frame.materials[material_of(draw.flags_and_material)];
  vec4 base_color = material_slot(material, MATERIAL_SLOT_BASE_COLOR, MATERIAL_BASE_COLOR_IS_COLOR);
  vec4 metallic_roughness =
      material_slot(material, MATERIAL_SLOT_METALLIC_ROUGHNESS, MATERIAL_METALLIC_ROUGHNESS_IS_COLOR);
  float roughness = clamp(metallic_roughness.g, 0.05, 1.0);
  float metallic = clamp(metallic_roughness.b, 0.0, 1.0);

  float[16] inverse_view = frame.frame.inverse_view;
  vec3 eye = vec3(inverse_view[12], inverse_view[13], inverse_view[14]);
  vec3 to_eye = normalize(eye - in_world_position);
  vec3 normal = in_world_normal;
  if (dot(normal, normal) < 1e-12) {
    normal = cross(dFdx(in_world_position), dFdy(in_world_position));
    if (dot(normal, to_eye) < 0.0) normal = -normal;
  }
  normal = normalize(normal);

  // One white directional light from above, an ambient term and a Blinn-Phong
  // highlight. Metals take their colour from the highlight and a dimmed
  // ambient-diffuse term, so that a metal without surroundings is not black.
  vec3 to_light = normalize(vec3(0.4, 1.0, 0.3));
  float diffuse = max(dot(normal, to_light), 0.0);
  float shininess = mix(128.0, 4.0, roughness);
  float specular = pow(max(dot(normal, normalize(to_light + to_eye)), 0.0), shininess) * (1.0 - roughness) * diffuse;
  vec3 specular_color = mix(vec3(0.04), base_color.rgb, metallic);
  vec3 lit = base_color.rgb * (0.2 + 0.8 * diffuse) * mix(1.0, 0.6, metallic);
  vec3 color = lit + specular_color * specular;
  out_color = vec4(color, base_color.a);
}
