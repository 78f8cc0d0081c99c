#version 460
#extension GL_EXT_nonuniform_qualifier : require
#include "frame_data.h"

layout(set = 1, binding = 0) uniform sampler samplers[4];
layout(set = 1, binding = 1) uniform texture2D textures[];

layout(push_constant) uniform Push {
  OverlayPushConstants overlay;
};

layout(location = 0) in vec2 in_uv;
layout(location = 1) in vec4 in_color;

layout(location = 0) out vec4 out_color;

void main() {
  // Element 0 is the font atlas, whose view repeats its one channel in all four.
  // Nearest: the overlay is drawn texel for pixel, and a solid fill gives all its
  // corners the one white texel's coordinate, which anisotropic filtering lost.
  out_color = in_color * texture(sampler2D(textures[nonuniformEXT(overlay.texture_index)],
                                           samplers[SAMPLER_NEAREST_CLAMP]),
                                 in_uv);
}
