/*
 * Writes a glTF demo scene through GltfDocument. It adds three images and textures, four
 * materials, four meshes, fourteen nodes with three cameras, and two animations over kLength
 * seconds. The add calls return the indices that later entries refer to, so the build order
 * matters. The animations mix linear, step and cubic-spline samplers, float accessors and one
 * normalised-short accessor, with some samplers sharing key times.
 */
#include "demo_scene.hpp"

#include <cmath>
#include <numbers>

namespace {

using nlohmann::json;
using Vec3 = std::array<float, 3>;
using Quat = std::array<float, 4>;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kLength = 100.0f;  // seconds of animation

// Returns an (x, y, z, w) quaternion; the axis must already be unit length.
Quat axis_angle(Vec3 axis, float radians) {
  float s = std::sin(radians / 2);
  return {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(radians / 2)};
}

// The Hamilton product a * b, so b's rotation is applied first, then a's.
Quat multiply(Quat a, Quat b) {
  return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
          a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// The rotation that turns a camera's view direction (-Z, Y up) towards `to`.
Quat look_at(Vec3 from, Vec3 to) {
  Vec3 d = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // Yaw turns -Z towards the horizontal direction of d, then pitch tilts it up or down. For
  // CameraA, d = (0, -2, -15) gives yaw 0 and pitch asin(-2 / 15.13), about -0.13 rad, a slight
  // downward look.
  float yaw = std::atan2(-d[0], -d[2]);
  float pitch = std::asin(d[1] / length);
  return multiply(axis_angle({0, 1, 0}, yaw), axis_angle({1, 0, 0}, pitch));
}

std::vector<float> key_times(float step) {
  std::vector<float> times;
  // The tolerance keeps the key at kLength despite accumulated float error; a step of 12.5 gives 9
  // keys from 0 to 100.
  for (float t = 0; t <= kLength + 1e-3f; t += step) times.push_back(t);
  return times;
}

// Keys every `step` seconds turning `turns` times about `axis` over the whole length.
std::vector<float> turning(Vec3 axis, float turns, size_t keys) {
  std::vector<float> values;
  for (size_t k = 0; k < keys; ++k) {
    // Needs at least two keys. With 9 keys and 2 turns, each step is 2π·2/8 = π/2, a quarter turn,
    // which is small enough for linear interpolation to follow the intended direction.
    Quat q = axis_angle(axis, 2 * kPi * turns * k / (keys - 1));
    values.insert(values.end(), q.begin(), q.end());
  }
  return values;
}

json channel(int sampler, int node, const char* path) {
  return {{"sampler", sampler}, {"target", {{"node", node}, {"path", path}}}};
}

json sampler(int input, int output, const char* interpolation) {
  return {{"input", input}, {"output", output}, {"interpolation", interpolation}};
}

json trs(Vec3 translation, Quat rotation = {0, 0, 0, 1}, Vec3 scale = {1, 1, 1}) {
  return {{"translation", translation}, {"rotation", rotation}, {"scale", scale}};
}

void add_materials(GltfDocument& d) {
  d.add("images", {{"uri", "checker.png"}});
  d.add("images", {{"uri", "crate.jpg"}});
  d.add("images", {{"uri", "bumps.png"}});
  d.add("samplers", {{"magFilter", 9729}, {"minFilter", 9987}, {"wrapS", 10497}, {"wrapT", 10497}});
  // One texture per image, all using sampler 0. The trailing index of each add_mesh call follows
  // the order in which the four materials are added here.
  for (int image = 0; image < 3; ++image) d.add("textures", {{"sampler", 0}, {"source", image}});
  d.add("materials", {{"name", "Ground"},
                      {"pbrMetallicRoughness",
                       {{"baseColorTexture", {{"index", 0}}}, {"metallicFactor", 0.0}, {"roughnessFactor", 0.9}}}});
  d.add("materials", {{"name", "Crate"},
                      {"pbrMetallicRoughness",
                       {{"baseColorTexture", {{"index", 1}}}, {"metallicFactor", 0.0}, {"roughnessFactor", 0.7}}}});
  d.add("materials", {{"name", "Orb"},
                      {"pbrMetallicRoughness",
                       {{"baseColorFactor", {0.8, 0.15, 0.12, 1.0}}, {"metallicFactor", 1.0}, {"roughnessFactor", 0.3}}},
                      {"normalTexture", {{"index", 2}}}});
  d.add("materials", {{"name", "Gold"},
                      {"pbrMetallicRoughness",
                       {{"baseColorFactor", {1.0, 0.78, 0.3, 1.0}}, {"metallicFactor", 1.0}, {"roughnessFactor", 0.25}}}});
}

// Node indices; the default scene reaches every node exactly once.
enum Node {
  kGround, kCarousel, kOrb, kCameraA, kCameraRig,
  kCrate1, kCrate2, kCrate3, kCrate4, kCrate5,
  kRing, kCameraB, kCameraC, kMarker, kNodeCount
};

void add_nodes(GltfDocument& d, int ground, int crate, int orb, int ring) {
  std::vector<json> nodes(kNodeCount);
  nodes[kGround] = {{"name", "Ground"}, {"mesh", ground}, {"children", {kMarker}}};
  nodes[kCarousel] = {{"name", "Carousel"}, {"children", {kCrate1, kCrate2, kCrate3, kCrate4, kCrate5}}};
  nodes[kOrb] = {{"name", "Orb"}, {"mesh", orb}, {"children", {kRing}}};
  nodes[kOrb].update(trs({0, 2.4f, 0}));
  nodes[kCameraA] = {{"name", "CameraA"}, {"camera", 0}};
  nodes[kCameraA].update(trs({0, 3.5f, 15}, look_at({0, 3.5f, 15}, {0, 1.5f, 0})));
  nodes[kCameraRig] = {{"name", "CameraRig"}, {"children", {kCameraB}}};
  for (int i = 0; i < 5; ++i) {
    float angle = 2 * kPi * i / 5;
    nodes[kCrate1 + i] = {{"name", "Crate" + std::to_string(i + 1)}, {"mesh", crate}};
    // Five crates are spaced evenly on a radius-6 circle, each turned by its own angle. Crate 2,
    // at 72°, sits at about (1.85, 0.75, -5.71).
    nodes[kCrate1 + i].update(trs({6 * std::cos(angle), 0.75f, -6 * std::sin(angle)}, axis_angle({0, 1, 0}, angle)));
  }
  nodes[kRing] = {{"name", "Ring"}, {"mesh", ring}};
  nodes[kCameraB] = {{"name", "CameraB"}, {"camera", 1}};
  nodes[kCameraB].update(trs({0, 5, 13}, look_at({0, 5, 13}, {0, 1, 0})));
  nodes[kCameraC] = {{"name", "CameraC"}, {"camera", 0}};
  nodes[kCameraC].update(trs({11, 2.5f, 11}, look_at({9, 3, 9}, {0, 1.5f, 0})));
  // A smaller crate placed by a matrix: scale 0.6, a sixth of a turn about Y.
  float c = 0.6f * std::cos(kPi / 3), s = 0.6f * std::sin(kPi / 3);
  // The matrix is column-major: the first three columns are the scaled Y rotation (c ≈ 0.3, s ≈
  // 0.52), and the last column is the translation (-9, 0.45, -9).
  nodes[kMarker] = {{"name", "Marker"},
                    {"mesh", crate},
                    {"matrix", {c, 0, -s, 0, 0, 0.6f, 0, 0, s, 0, c, 0, -9, 0.45f, -9, 1}}};
  for (json& node : nodes) d.add("nodes", node);
  d.json["scene"] = 0;
  d.add("scenes", {{"name", "Demo"}, {"nodes", {kGround, kCarousel, kOrb, kCameraA, kCameraRig, kCameraC}}});
  // Camera 0 is shared by CameraA and CameraC, and camera 1 belongs to CameraB.
  d.add("cameras", {{"type", "perspective"},
                    {"perspective", {{"yfov", 0.75}, {"znear", 0.1}, {"zfar", 200.0}, {"aspectRatio", 16.0 / 9.0}}}});
  d.add("cameras", {{"type", "perspective"},
                    {"perspective", {{"yfov", 1.0}, {"znear", 0.1}, {"zfar", 200.0}, {"aspectRatio", 16.0 / 9.0}}}});
}

void add_scene_animation(GltfDocument& d) {
  std::vector<float> quarter_turns = key_times(12.5f);
  int carousel_times = d.add_key_times(quarter_turns);
  int carousel_turn = d.add_floats(turning({0, 1, 0}, 2, quarter_turns.size()), "VEC4", 4);

  std::vector<float> bob_times = key_times(2.5f);
  std::vector<float> bob;
  // The orb alternates between its rest height of 2.4 and 3.1 every 2.5 seconds, over 41 keys.
  for (size_t k = 0; k < bob_times.size(); ++k) bob.insert(bob.end(), {0, k % 2 == 0 ? 2.4f : 3.1f, 0});
  int orb_times = d.add_key_times(bob_times);
  int orb_bob = d.add_floats(bob, "VEC3", 3);

  std::vector<float> pulse_times = key_times(5);
  std::vector<float> pulse;
  for (size_t k = 0; k < pulse_times.size(); ++k) {
    float s = k % 2 == 0 ? 1.0f : 1.25f;
    pulse.insert(pulse.end(), {s, s, s});
  }
  int ring_times = d.add_key_times(pulse_times);
  int ring_pulse = d.add_floats(pulse, "VEC3", 3);
  // The ring's spin is stored as normalised shorts.
  std::vector<float> spin = turning({1, 0, 0}, 5, pulse_times.size());
  std::vector<int16_t> spin_shorts;
  for (float v : spin) spin_shorts.push_back(static_cast<int16_t>(std::lround(v * 32767.0f)));
  // Each quaternion component is scaled by 32767 and rounded, as the normalised-short accessor
  // expects.
  int ring_spin = d.add_accessor(spin_shorts.data(), pulse_times.size(), 5122, "VEC4", 4, 2, 0, true);

  std::vector<float> grow_times = key_times(10);
  std::vector<float> grow;
  for (size_t k = 0; k < grow_times.size(); ++k) {
    float s = k % 2 == 0 ? 1.0f : 1.4f;
    grow.insert(grow.end(), {s, s, s});
  }
  int crate_times = d.add_key_times(grow_times);
  int crate_grow = d.add_floats(grow, "VEC3", 3);

  // Sampler positions here are the indices the channels below use; the ring's scale and rotation
  // share one input accessor. Only Crate1 scales, and with STEP it jumps between 1 and 1.4 every
  // 10 seconds without blending.
  json samplers = json::array({sampler(carousel_times, carousel_turn, "LINEAR"), sampler(orb_times, orb_bob, "LINEAR"),
                               sampler(ring_times, ring_pulse, "LINEAR"), sampler(ring_times, ring_spin, "LINEAR"),
                               sampler(crate_times, crate_grow, "STEP")});
  json channels = json::array({channel(0, kCarousel, "rotation"), channel(1, kOrb, "translation"),
                               channel(2, kRing, "scale"), channel(3, kRing, "rotation"),
                               channel(4, kCrate1, "scale")});
  d.add("animations", {{"name", "Scene"}, {"channels", channels}, {"samplers", samplers}});
}

void add_camera_animation(GltfDocument& d) {
  // Five keys and one turn give a quarter turn per key. Turning the rig swings CameraB around the
  // scene.
  std::vector<float> rig_times = key_times(25);
  int rig_input = d.add_key_times(rig_times);
  int rig_turn = d.add_floats(turning({0, 1, 0}, 1, rig_times.size()), "VEC4", 4);

  // A dolly with three cubic-spline keys: in-tangent, value, out-tangent each.
  int dolly_times = d.add_key_times({0, 50, kLength});
  // Nine floats per key. The first key's value (11, 2.5, 11) matches CameraC's static translation,
  // and the first in-tangent and last out-tangent are zero.
  int dolly = d.add_floats({0, 0, 0, 11, 2.5f, 11, -0.04f, 0.01f, -0.04f,
                            -0.06f, 0.02f, 0, 7, 4, 9, -0.06f, 0.02f, 0,
                            0, -0.02f, -0.06f, 9, 2, 5, 0, 0, 0},
                           "VEC3", 3);
  json samplers = json::array({sampler(rig_input, rig_turn, "LINEAR"), sampler(dolly_times, dolly, "CUBICSPLINE")});
  json channels = json::array({channel(0, kCameraRig, "rotation"), channel(1, kCameraC, "translation")});
  d.add("animations", {{"name", "Cameras"}, {"channels", channels}, {"samplers", samplers}});
}

}  // namespace

GltfDocument build_demo_scene() {
  GltfDocument d;
  add_materials(d);
  // Meshes are added after the materials they refer to and before add_nodes, which needs their
  // returned indices.
  int ground = d.add_mesh("Ground", make_plane(40, 10), 0);
  int crate = d.add_mesh("Crate", make_box(1.5f), 1);
  int orb = d.add_mesh("Orb", make_sphere(1.2f, 24, 48), 2);
  int ring = d.add_mesh("Ring", make_torus(2.0f, 0.18f, 64, 16), 3);
  add_nodes(d, ground, crate, orb, ring);
  add_scene_animation(d);
  add_camera_animation(d);
  return d;
}
