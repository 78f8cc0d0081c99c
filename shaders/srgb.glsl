// The sRGB transfer curve both ways. The scene pass stores encoded values in
// the 8-bit swapchain image, so its steps fall where the eye tells them apart
// (linear values there would leave 13/255 as the darkest step above black);
// the post pass decodes, dims and encodes again.
#ifndef TESSARY_SRGB_GLSL
#define TESSARY_SRGB_GLSL

vec3 linear_to_srgb(vec3 linear) {
  vec3 c = clamp(linear, 0.0, 1.0);
  return mix(12.92 * c, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, greaterThan(c, vec3(0.0031308)));
}

vec3 srgb_to_linear(vec3 encoded) {
  vec3 c = clamp(encoded, 0.0, 1.0);
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), greaterThan(c, vec3(0.04045)));
}

#endif
