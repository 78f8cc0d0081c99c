#version 460
#extension GL_EXT_nonuniform_qualifier : require
#include "frame_data.h"
#include "mesh_data.h"
#include "metallic_roughness.glsl"
#include "simple_locations.h"
#include "srgb.glsl"

layout(set = 1, binding = 0) uniform sampler samplers[4];
layout(set = 1, binding = 1) uniform texture2D textures[];

layout(push_constant) uniform Push {
  DrawPushConstants draw;
};

layout(location = SIMPLE_LOCATION_WORLD_POSITION) in vec3 in_world_position;
layout(location = SIMPLE_LOCATION_WORLD_NORMAL) in vec3 in_world_normal;
layout(location = SIMPLE_LOCATION_TEX_COORD) in vec2 in_tex_coord;
layout(location = SIMPLE_LOCATION_WORLD_TANGENT) in vec4 in_world_tangent;

layout(location = 0) out vec4 out_color;

// A slot is either a packed RGBA8 colour or a texture element (image index + 1).
vec4 material_slot(GpuMaterial material, uint slot, uint color_flag) {
  uint value = material.slot_values[slot];
  if ((material.flags & color_flag) != 0u) return unpackUnorm4x8(value);
  return texture(sampler2D(textures[nonuniformEXT(value)], samplers[SAMPLER_LINEAR_REPEAT]), in_tex_coord);
}

// The surface's tangent and bitangent: from the mesh's tangents, else from how
// position and texture coordinates change across the screen. The bitangent
// points along decreasing v, the "up" of a normal texture.
mat2x3 tangent_frame(vec3 normal, uint attribute_flags, vec3 dp_dx, vec3 dp_dy, vec2 duv_dx, vec2 duv_dy) {
  if ((attribute_flags & MESH_HAS_TANGENTS) != 0u) {
    vec3 tangent = in_world_tangent.xyz - normal * dot(normal, in_world_tangent.xyz);
    if (dot(tangent, tangent) > 1e-12) {
      tangent = normalize(tangent);
      // Corners of one triangle may disagree on the handedness: the
      // interpolated w passes through 0 between them, so only its sign counts.
      return mat2x3(tangent, cross(normal, tangent) * (in_world_tangent.w < 0.0 ? -1.0 : 1.0));
    }
  }
  // The directions in which u and v grow in the surface's plane. Screen y
  // points down, so the screen axes turn against the normal on front faces.
  vec3 dp_dy_across = cross(dp_dy, normal);
  vec3 dp_dx_across = cross(normal, dp_dx);
  vec3 along_u = dp_dy_across * duv_dx.x + dp_dx_across * duv_dy.x;
  vec3 along_v = dp_dy_across * duv_dx.y + dp_dx_across * duv_dy.y;
  if (dot(along_u, along_u) < 1e-20 || dot(along_v, along_v) < 1e-20) return mat2x3(0.0);
  float orientation = dot(cross(dp_dx, dp_dy), normal) < 0.0 ? -1.0 : 1.0;
  return mat2x3(orientation * normalize(along_u), -orientation * normalize(along_v));
}

void main() {
  FrameBlock frame = frame_block(draw.data_offset_and_slot);
  GpuMaterial material = frame.materials[material_of(draw.flags_and_material)];
  uint attribute_flags = attribute_flags_of(draw.flags_and_material);
  // Derivatives are taken here, in uniform control flow, for the branches below.
  vec3 dp_dx = dFdx(in_world_position);
  vec3 dp_dy = dFdy(in_world_position);
  vec2 duv_dx = dFdx(in_tex_coord);
  vec2 duv_dy = dFdy(in_tex_coord);

  vec4 base_color = material_slot(material, MATERIAL_SLOT_BASE_COLOR, MATERIAL_BASE_COLOR_IS_COLOR);
  // Metalness is in red and roughness in green, for colours and textures alike.
  vec4 metallic_roughness =
      material_slot(material, MATERIAL_SLOT_METALLIC_ROUGHNESS, MATERIAL_METALLIC_ROUGHNESS_IS_COLOR);

  float[16] inverse_view = frame.frame.inverse_view;
  vec3 eye = vec3(inverse_view[12], inverse_view[13], inverse_view[14]);
  vec3 to_eye = normalize(eye - in_world_position);
  vec3 normal = in_world_normal;
  if ((attribute_flags & MESH_HAS_NORMALS) == 0u || dot(normal, normal) < 1e-12) {
    normal = cross(dp_dx, dp_dy);
    if (dot(normal, to_eye) < 0.0) normal = -normal;
  }
  normal = normalize(normal);

  // A colour in the normal slot stands for the unperturbed normal; a texture
  // holds tangent-space normals, x and y from -1 to 1 and z from 0 to 1.
  if ((material.flags & MATERIAL_NORMAL_IS_COLOR) == 0u && (attribute_flags & MESH_HAS_TEX_COORDS) != 0u) {
    vec3 texel = material_slot(material, MATERIAL_SLOT_NORMAL, MATERIAL_NORMAL_IS_COLOR).xyz * 2.0 - 1.0;
    mat2x3 tangents = tangent_frame(normal, attribute_flags, dp_dx, dp_dy, duv_dx, duv_dy);
    vec3 perturbed = tangents * texel.xy + normal * texel.z;
    if (dot(tangents[0], tangents[0]) > 0.0 && dot(perturbed, perturbed) > 1e-12) normal = normalize(perturbed);
  }

  SurfaceMaterial surface;
  surface.base_color = base_color.rgb;
  surface.metallic = clamp(metallic_roughness.r, 0.0, 1.0);
  surface.roughness = clamp(metallic_roughness.g, 0.03, 1.0);
  out_color = vec4(linear_to_srgb(shade_metallic_roughness(surface, normal, to_eye)), base_color.a);
}
