#version 460
#extension GL_EXT_nonuniform_qualifier : require
#extension GL_EXT_shader_image_load_formatted : require
#include "frame_data.h"
#include "srgb.glsl"

layout(local_size_x = 8, local_size_y = 8) in;

// The swapchain image of each frame slot, in layout GENERAL; its format is the
// swapchain's, so the images are declared without one.
layout(set = 0, binding = 0) uniform image2D storage_images[];

// Slot in bits 24-31; bits 0-23 point just past the frame's draw data.
layout(push_constant) uniform Push {
  uint data_offset_and_slot;
};

// The swapchain images are UNORM (the swapchain asks for storage use, which
// sRGB formats do not offer), and the scene pass stores sRGB-encoded colours
// in them: the vignette and the fade dim in linear light between a decode and
// an encode.

void main() {
  FrameBlock frame = frame_block(data_offset_and_slot);
  uvec2 extent = uvec2(frame.frame.extent_u[0], frame.frame.extent_u[1]);
  uvec2 pixel = gl_GlobalInvocationID.xy;
  if (pixel.x >= extent.x || pixel.y >= extent.y) return;

  uint slot = frame_slot_of(data_offset_and_slot);
  vec4 color = imageLoad(storage_images[nonuniformEXT(slot)], ivec2(pixel));

  // A soft vignette: full brightness over the middle of the picture, at most
  // a quarter darker in the far corners.
  vec2 from_centre = (vec2(pixel) + 0.5) / vec2(extent) - 0.5;
  from_centre.x *= float(extent.x) / float(extent.y);
  float vignette = 1.0 - 0.25 * smoothstep(0.35, 1.0, length(from_centre));

  // The fade multiplies last before the encoding, so a fade of 0 is black whatever the scene holds.
  vec3 faded = srgb_to_linear(color.rgb) * vignette * frame.frame.fade;
  imageStore(storage_images[nonuniformEXT(slot)], ivec2(pixel), vec4(linear_to_srgb(faded), color.a));
}
