#version 460
#include "frame_data.h"

layout(push_constant) uniform Push {
  OverlayPushConstants overlay;
};

// ImDrawVert: position (2 floats), uv (2 floats), colour (RGBA8): 5 words.
layout(buffer_reference, std430, buffer_reference_align = 4) readonly buffer OverlayVertices {
  float values[];
};

layout(location = 0) out vec2 out_uv;
layout(location = 1) out vec4 out_color;

void main() {
  OverlayVertices vertices = OverlayVertices(join_address(overlay.vertex_address));
  uint at = 5u * uint(gl_VertexIndex);
  vec2 position = vec2(vertices.values[at], vertices.values[at + 1u]);
  out_uv = vec2(vertices.values[at + 2u], vertices.values[at + 3u]);
  out_color = unpackUnorm4x8(floatBitsToUint(vertices.values[at + 4u]));
  gl_Position = vec4(position * vec2(overlay.scale[0], overlay.scale[1]) +
                         vec2(overlay.translate[0], overlay.translate[1]),
                     0.0, 1.0);
}
