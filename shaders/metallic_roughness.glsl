// The metallic-roughness model of glTF 2.0: a Lambert diffuse lobe and a
// GGX specular lobe with Smith visibility, mixed by Schlick's Fresnel term,
// lit by one directional light and by surroundings of a sky over a ground.
#ifndef TESSARY_METALLIC_ROUGHNESS_GLSL
#define TESSARY_METALLIC_ROUGHNESS_GLSL

const float kPi = 3.14159265;
const vec3 kDielectricF0 = vec3(0.04);

const vec3 kToLight = vec3(0.34708, 0.86770, 0.26031);  // (0.4, 1, 0.3) normalised
const vec3 kLightColor = vec3(2.4);
const vec3 kSkyColor = vec3(0.42, 0.50, 0.62);
const vec3 kGroundColor = vec3(0.14, 0.12, 0.10);

struct SurfaceMaterial {
  vec3 base_color;
  float metallic;
  float roughness;
};

float ggx_distribution(float n_dot_h, float alpha) {
  float alpha2 = alpha * alpha;
  float d = n_dot_h * n_dot_h * (alpha2 - 1.0) + 1.0;
  return alpha2 / (kPi * d * d);
}

// The height-correlated Smith term already divided by 4 |n.l| |n.v|.
float smith_visibility(float n_dot_l, float n_dot_v, float alpha) {
  float alpha2 = alpha * alpha;
  float l = n_dot_l + sqrt(alpha2 + (1.0 - alpha2) * n_dot_l * n_dot_l);
  float v = n_dot_v + sqrt(alpha2 + (1.0 - alpha2) * n_dot_v * n_dot_v);
  return 1.0 / (l * v);
}

vec3 schlick_fresnel(vec3 f0, float v_dot_h) { return f0 + (1.0 - f0) * pow(1.0 - v_dot_h, 5.0); }

// What the surroundings send along `direction`, seen through a lobe of width
// `alpha`: the wider the lobe, the more the horizon blurs.
vec3 surroundings(vec3 direction, float alpha) {
  float width = max(alpha, 0.02);
  return mix(kGroundColor, kSkyColor, smoothstep(-width, width, direction.y));
}

// The split-sum scale and bias of F0 for reflections of the surroundings, in
// the analytic fit of Karis ("Physically Based Shading on Mobile").
vec2 environment_brdf(float n_dot_v, float roughness) {
  const vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022);
  const vec4 c1 = vec4(1.0, 0.0425, 1.04, -0.04);
  vec4 r = roughness * c0 + c1;
  float a004 = min(r.x * r.x, exp2(-9.28 * n_dot_v)) * r.x + r.y;
  return vec2(-1.04, 1.04) * a004 + r.zw;
}

// Outgoing radiance towards `to_eye` from a surface with unit `normal`.
vec3 shade_metallic_roughness(SurfaceMaterial material, vec3 normal, vec3 to_eye) {
  vec3 diffuse_color = mix(material.base_color, vec3(0.0), material.metallic);
  vec3 f0 = mix(kDielectricF0, material.base_color, material.metallic);
  float alpha = material.roughness * material.roughness;
  float n_dot_v = clamp(dot(normal, to_eye), 1e-4, 1.0);

  vec3 color = vec3(0.0);
  float n_dot_l = dot(normal, kToLight);
  if (n_dot_l > 0.0) {
    vec3 half_vector = normalize(kToLight + to_eye);
    float n_dot_h = clamp(dot(normal, half_vector), 0.0, 1.0);
    vec3 fresnel = schlick_fresnel(f0, clamp(dot(to_eye, half_vector), 0.0, 1.0));
    vec3 diffuse = (1.0 - fresnel) * diffuse_color / kPi;
    vec3 specular = fresnel * ggx_distribution(n_dot_h, alpha) * smith_visibility(n_dot_l, n_dot_v, alpha);
    color += (diffuse + specular) * kLightColor * n_dot_l;
  }

  // The sky over the ground lights a Lambert surface by their mix along the
  // normal; reflections see them along the mirror direction, blurred by the lobe.
  vec3 irradiance = mix(kGroundColor, kSkyColor, 0.5 + 0.5 * normal.y);
  vec3 reflected = surroundings(reflect(-to_eye, normal), alpha);
  vec2 scale_bias = environment_brdf(n_dot_v, material.roughness);
  color += diffuse_color * irradiance + reflected * (f0 * scale_bias.x + scale_bias.y);
  return color;
}

#endif
