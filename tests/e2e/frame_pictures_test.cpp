// The sample demo played by the program's own event handler and frame code in
// a window of ours, with the music clock held still by the test, so that each
// picture shows a chosen music time. Pictures are read back from the X server
// the way a screenshot would. Runs under with_vulkan (lavapipe, Xvfb and the
// validation layer); the allocation test runs without the layer.

#include "audio_device/audio_backend.hpp"
#include "assets/lz4_unpack.hpp"
#include "assets/resource_envelope.hpp"
#include "assets/resource_store.hpp"
#include "assets/resource_writer.hpp"
#include "main/app_state.hpp"
#include "main/demo_file.hpp"
#include "main/frame_update.hpp"
#include "main/handle_event.hpp"
#include "main/input.hpp"
#include "main/overlay_actions.hpp"
#include "renderer/frame_recording.hpp"
#include "renderer/draw_data.hpp"
#include "renderer/renderer.hpp"
#include "scene/model_animation.hpp"
#include "timeline/shot.hpp"

#include "window_capture.hpp"
#include "../assets/gltf_fixture.hpp"
#include "make_demo_scene/geometry.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <glm/glm.hpp>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Counts the allocations of the thread that sets `t_counting`.
namespace {
std::atomic<uint64_t> g_allocations{0};
thread_local bool t_counting = false;
}  // namespace

void* operator new(size_t size) {
  if (t_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The nothrow forms too (the standard library's temporary buffers use them),
// so that every plain delete below frees memory of ours.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  if (t_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using namespace std::chrono_literals;

std::chrono::nanoseconds g_audio_now{0};
std::chrono::nanoseconds held_audio_clock() { return g_audio_now; }

// The overlay's menu bar covers the top rows of every picture.
constexpr int kBelowMenuBar = 32;

// A linear colour as the post pass stores it: sRGB-encoded, in 8 bits.
int encoded(float linear) {
  const float c = std::clamp(linear, 0.0f, 1.0f);
  const float srgb = c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
  return int(std::lround(srgb * 255.0f));
}

// An 8-bit sRGB channel back in linear light.
float linear_of(int srgb) {
  const float c = float(srgb) / 255.0f;
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// The clear colour (0.39, 0.58, 0.93) as it shows on screen: cornflower blue.
const uint8_t kClear[3] = {99, 148, 237};

bool near(Rgb a, const uint8_t (&b)[3], int tolerance) {
  return std::abs(a.r - b[0]) <= tolerance && std::abs(a.g - b[1]) <= tolerance && std::abs(a.b - b[2]) <= tolerance;
}

int difference(Rgb a, Rgb b) { return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}); }

// Share of pixels that differ by more than `threshold` in some channel.
double differing_share(const Picture& a, const Picture& b, int threshold) {
  size_t count = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) count += difference(a.pixels[i], b.pixels[i]) > threshold;
  return double(count) / double(a.pixels.size());
}

struct PlayerOptions {
  int width = 480;
  int height = 270;
  bool mesh_shaders = false;
  bool ray_tracing = false;
  // The folder holding demo.toml and res/, and the model to load instead of the demo's scene.
  std::filesystem::path run_dir = TESSARY_RUN_DIR;
  std::optional<std::filesystem::path> model = std::nullopt;
};

// The program from start-up to teardown, driven one event batch at a time.
class Player {
 public:
  explicit Player(const PlayerOptions& options) {
    std::filesystem::current_path(options.run_dir);
    audio_backend_set_clock(held_audio_clock);
    auto text = read_demo_file("demo.toml");
    EXPECT_TRUE(text.ok());
    auto config = parse_config(*text);
    EXPECT_TRUE(config.ok()) << config.error().chain();
    state.config = std::move(*config);
    state.camera_fade = *build_channel_spline(state.config, "camera_fade", KeyInterpolation::Linear);
    state.args.allow_mesh_shaders = options.mesh_shaders;
    state.args.allow_raytracing = options.ray_tracing;
    state.args.file = options.model;

    // Initialised once for the whole run: a second start of SDL's video does not find X again.
    static const bool sdl_started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    EXPECT_TRUE(sdl_started);
    state.window = SDL_CreateWindow(window_title(state.config.demo).c_str(), 0, 0, options.width, options.height,
                                    SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    state.start_time = MonotonicClock::now();
    state.last_tick = state.previous_tick = state.start_time;
    emit(EventKind::NewEvents);
    emit(EventKind::Resumed);  // the renderer, the sample scene and the playing track
    if (!state.engine) std::abort();  // every test needs it; the reason is on standard output
  }

  ~Player() {
    if (!ended) end();
    SDL_DestroyWindow(state.window);
    audio_backend_set_clock(nullptr);
  }

  Renderer& renderer() { return *state.engine; }

  // One turn of the event loop: new events, the queued events, the frame.
  void pump() {
    SDL_Event event;
    const uint32_t window_id = SDL_GetWindowID(state.window);
    while (SDL_PollEvent(&event)) handle_event(state, translate_event(event, window_id), flow);
    emit(EventKind::MainEventsCleared);
    emit(EventKind::NewEvents);
  }

  // Replaces the model as File > Open does.
  void open_model(const std::filesystem::path& path) {
    OverlayChoices choices;
    choices.pending_model = path;
    carry_out_overlay_choices(renderer(), choices);
  }

  void seek(std::chrono::nanoseconds music_time) {
    ASSERT_TRUE(renderer().audio_track.has_value());
    ASSERT_TRUE(renderer().audio_track->seek(music_time).ok());
  }

  // A few frames at one music time (every frame slot shows it), then what the window shows.
  Picture picture_at(std::chrono::nanoseconds music_time) {
    seek(music_time);
    for (size_t i = 0; i < renderer().frame_fences.size() + 1; ++i) pump();
    renderer().device.vkDeviceWaitIdle(renderer().device.handle);
    std::this_thread::sleep_for(100ms);
    return capture_window(state.window);
  }

  // Where the frame maths puts a node's origin on screen at the current music time.
  std::optional<glm::ivec2> projected_node(const std::string& name) {
    const float t = read_music_time(renderer());
    const PreparedFrame prepared = prepare_frame(state, renderer(), t);
    const FrameLists& lists = renderer().frame_lists;
    const uint64_t hash = hash_name(name);
    for (uint32_t i = 0; i < lists.animated_nodes.size(); ++i) {
      if (lists.animated_nodes[i].name_hash != hash) continue;
      WorldMatrices worlds = lists.worlds;
      const glm::vec4 clip = prepared.view_projection * world_matrix(worlds, lists.animated_nodes, i)[3];
      const glm::vec2 ndc = glm::vec2(clip) / clip.w;
      const VkExtent2D extent = renderer().swapchain.extent;
      return glm::ivec2(int((ndc.x + 1) / 2 * float(extent.width)), int((ndc.y + 1) / 2 * float(extent.height)));
    }
    return std::nullopt;
  }

  // Escape, the end of the loop and the teardown, as the program ends; the teardown's report is kept.
  void end() {
    WindowEvent escape;
    escape.kind = EventKind::Keyboard;
    escape.key = kEscapeKey;
    escape.pressed = true;
    handle_event(state, escape, flow);
    emit(EventKind::MainEventsCleared);
    testing::internal::CaptureStderr();
    emit(EventKind::LoopDestroyed);
    teardown_report = testing::internal::GetCapturedStderr();
    ended = true;
  }

  AppState state;
  ControlFlow flow;
  std::string teardown_report;
  bool ended = false;

 private:
  void emit(EventKind kind) {
    WindowEvent event;
    event.kind = kind;
    handle_event(state, event, flow);
  }
};

// An 8-bit sRGB channel back in linear light, in 8 bits.
int decoded(int srgb) { return int(std::lround(linear_of(srgb) * 255.0f)); }

// Judged in linear light, where the encoding's compression of bright values
// does not blur the hue: red at least twice green and blue, and not black.
bool reddish(Rgb c) {
  const int r = decoded(c.r), g = decoded(c.g), b = decoded(c.b);
  return r >= 16 && r > 2 * g && r > 2 * b;
}

// The share of reddish pixels within `radius` of `centre`: the orb is red, but
// its ring may cross its middle and its dimples darken it here and there.
double reddish_share(const Picture& picture, glm::ivec2 centre, int radius) {
  int reddish_count = 0, count = 0;
  for (int y = centre.y - radius; y <= centre.y + radius; ++y) {
    for (int x = centre.x - radius; x <= centre.x + radius; ++x) {
      if ((x - centre.x) * (x - centre.x) + (y - centre.y) * (y - centre.y) > radius * radius) continue;
      if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) continue;
      reddish_count += reddish(picture.at(x, y));
      ++count;
    }
  }
  return count ? double(reddish_count) / count : 0.0;
}

TEST(FramePictures, TheFadeInStartsBlack) {
  Player player({});
  const Picture picture = player.picture_at(0s);
  ASSERT_EQ(picture.width, 480);
  int brightest = 0;
  for (int y = kBelowMenuBar; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) brightest = std::max({brightest, picture.at(x, y).r, picture.at(x, y).g, picture.at(x, y).b});
  }
  EXPECT_LE(brightest, 1);
  // Half way into the fade the scene shows, dimmed.
  const Picture half = player.picture_at(1500ms);
  const Rgb centre = half.at(240, kBelowMenuBar + 4);
  EXPECT_NEAR(centre.b, encoded(linear_of(kClear[2]) * 0.5f), 12);
}

TEST(FramePictures, ShotsFrameTheSceneDifferentlyAndTheOrbLandsWhereTheMathsPutsIt) {
  Player player({});
  const Picture shot_a = player.picture_at(10s);  // CameraA
  const auto orb_a = player.projected_node("Orb");
  const Picture shot_b = player.picture_at(30s);  // CameraB, on its turning rig
  const auto orb_b = player.projected_node("Orb");
  const Picture shot_c = player.picture_at(50s);  // CameraC
  const auto orb_c = player.projected_node("Orb");
  ASSERT_TRUE(orb_a && orb_b && orb_c);

  EXPECT_GT(differing_share(shot_a, shot_b, 24), 0.2);
  EXPECT_GT(differing_share(shot_b, shot_c, 24), 0.2);
  EXPECT_GT(glm::distance(glm::vec2(*orb_a), glm::vec2(*orb_c)), 20.0f);
  for (const auto& [picture, orb] : {std::pair{&shot_a, *orb_a}, {&shot_b, *orb_b}, {&shot_c, *orb_c}}) {
    ASSERT_TRUE(orb.x >= 0 && orb.x < picture->width && orb.y >= 0 && orb.y < picture->height);
    EXPECT_GT(reddish_share(*picture, orb, 12), 0.3) << "orb at " << orb.x << "," << orb.y;
  }
  // Something besides the clear colour fills much of each picture.
  for (const Picture* picture : {&shot_a, &shot_b, &shot_c}) {
    size_t clear = 0;
    for (const Rgb& c : picture->pixels) clear += near(c, kClear, 40);
    EXPECT_LT(double(clear) / double(picture->pixels.size()), 0.8);
  }
}

TEST(FramePictures, IndexedAndMeshShaderPathsDrawTheSamePicture) {
  Picture indexed;
  {
    Player player({});
    ASSERT_FALSE(player.renderer().mesh_fns.has_value());
    indexed = player.picture_at(12s);
  }
  Player player({.mesh_shaders = true});
  ASSERT_TRUE(player.renderer().mesh_fns.has_value());
  const Picture meshlets = player.picture_at(12s);
  ASSERT_EQ(meshlets.pixels.size(), indexed.pixels.size());
  EXPECT_LT(differing_share(indexed, meshlets, 48), 0.005);
  EXPECT_LT(differing_share(indexed, meshlets, 8), 0.03);
}

TEST(FramePictures, RayTracingShowsTheClearColourThroughThePostPass) {
  Player player({.ray_tracing = true});
  ASSERT_TRUE(player.renderer().accel_fns.has_value());
  const Picture picture = player.picture_at(10s);
  const auto orb = player.projected_node("Orb");
  ASSERT_TRUE(orb.has_value());
  // The centre of the screen shows the clear colour exactly.
  EXPECT_TRUE(near(picture.at(240, 135), kClear, 0));
  EXPECT_TRUE(near(picture.at(orb->x, orb->y), kClear, 2));
  // The vignette darkens the corners a little, and only a little.
  const Rgb corner = picture.at(0, picture.height - 1);
  EXPECT_LT(corner.b, kClear[2] - 10);
  EXPECT_GT(corner.b, encoded(linear_of(kClear[2]) * 0.75f) - 2);
}

TEST(FramePictures, AResizeGivesAPictureOfTheNewSize) {
  Player player({});
  player.picture_at(10s);
  SDL_SetWindowSize(player.state.window, 400, 300);
  const Picture picture = player.picture_at(10s);
  EXPECT_EQ(player.renderer().swapchain.extent.width, 400u);
  EXPECT_EQ(player.renderer().swapchain.extent.height, 300u);
  ASSERT_EQ(picture.width, 400);
  ASSERT_EQ(picture.height, 300);
  const auto orb = player.projected_node("Orb");
  ASSERT_TRUE(orb.has_value());
  EXPECT_GT(reddish_share(picture, *orb, 12), 0.3);
  // The clear colour reaches the new top corner, beyond the old width's proportions.
  EXPECT_TRUE(near(picture.at(200, kBelowMenuBar + 4), kClear, 30));
}

TEST(FramePictures, HundredsOfFramesWithAResizeEndCleanly) {
  Player player({});
  player.seek(5s);
  for (int frame = 0; frame < 300; ++frame) {
    g_audio_now += 16'666'667ns;
    if (frame == 150) SDL_SetWindowSize(player.state.window, 512, 288);
    player.pump();
    ASSERT_FALSE(player.flow.exit_code.has_value()) << "frame " << frame;
  }
  EXPECT_EQ(player.renderer().swapchain.extent.width, 512u);
  EXPECT_GE(player.state.frame_counter, 299u);
  player.end();
  EXPECT_EQ(player.flow.exit_code, 0);
  EXPECT_EQ(player.teardown_report.find("Leaked"), std::string::npos) << player.teardown_report;
}

TEST(FramePictures, ATrackPastOneHundredSecondsEndsTheDemoAfterThatFrame) {
  Player player({});
  player.picture_at(100s);
  EXPECT_FALSE(player.flow.exit_code.has_value());
  const uint32_t frames = player.state.frame_counter;
  player.seek(100s + 1ms);
  player.pump();
  EXPECT_EQ(player.flow.exit_code, 0);
  EXPECT_EQ(player.state.frame_counter, frames + 1);  // that frame was still presented
}

// Models of one sphere each, viewed by the orbit camera from +Z in a demo
// folder of their own; they differ only in their material and in whether the
// mesh carries tangents.
struct SphereModel {
  std::string name;
  float metallic = 1.0f;
  bool metallic_roughness_texture = false;  // the same factors as a uniform texture
  std::vector<uint8_t> normal_texels = {};  // 8 x 8 RGB texels; none when empty
  bool tangents = true;
};

constexpr float kSphereColor[3] = {0.8f, 0.5f, 0.2f};
// 0.5 packs to 127 as a factor, which the texture holds too.
constexpr float kSphereRoughness = 0.5f;

std::vector<uint8_t> uniform_texels(uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> texels;
  for (int i = 0; i < 64; ++i) texels.insert(texels.end(), {r, g, b});
  return texels;
}

// Columns two texels wide whose normals lean left and right in turn.
std::vector<uint8_t> striped_texels() {
  std::vector<uint8_t> texels;
  for (int i = 0; i < 64; ++i) texels.insert(texels.end(), {uint8_t(i % 4 < 2 ? 38 : 218), 128, 218});
  return texels;
}

void write_sphere_model(const std::filesystem::path& folder, const SphereModel& model) {
  using gltf_fixture::json;
  const MeshData sphere = make_sphere(1.2f, 24, 48);
  auto flat = [](const auto& vectors) {
    std::vector<float> values;
    for (const auto& v : vectors) values.insert(values.end(), v.begin(), v.end());
    return values;
  };
  gltf_fixture::Document d;
  json attributes = {{"POSITION", d.add_floats(flat(sphere.positions), "VEC3", 3)},
                     {"NORMAL", d.add_floats(flat(sphere.normals), "VEC3", 3)},
                     {"TEXCOORD_0", d.add_floats(flat(sphere.tex_coords), "VEC2", 2)}};
  if (model.tangents) attributes["TANGENT"] = d.add_floats(flat(sphere.tangents), "VEC4", 4);
  const int indices = d.add_accessor(sphere.indices, gltf_fixture::kUnsignedShort, "SCALAR", 1);
  d.add_mesh(attributes, indices, 0);

  auto add_texture = [&](const std::vector<uint8_t>& texels) {
    d.array("textures").push_back({{"source", d.add_image(gltf_fixture::encode_png(8, 8, 3, 8, texels))}});
    return int(d.gltf["textures"].size() - 1);
  };
  json pbr = {{"baseColorFactor", {kSphereColor[0], kSphereColor[1], kSphereColor[2], 1.0f}}};
  if (model.metallic_roughness_texture) {
    // Metalness in blue, roughness in green; red is not read.
    const uint8_t metallic = uint8_t(model.metallic * 255.0f);
    const uint8_t roughness = uint8_t(kSphereRoughness * 255.0f);
    pbr["metallicRoughnessTexture"] = {{"index", add_texture(uniform_texels(0, roughness, metallic))}};
  } else {
    pbr["metallicFactor"] = model.metallic;
    pbr["roughnessFactor"] = kSphereRoughness;
  }
  json material = {{"pbrMetallicRoughness", pbr}};
  if (!model.normal_texels.empty()) material["normalTexture"] = {{"index", add_texture(model.normal_texels)}};
  d.array("materials").push_back(material);
  d.array("nodes").push_back({{"mesh", 0}});
  d.gltf["scenes"] = json::array({{{"nodes", {0}}}});
  d.gltf["scene"] = 0;
  d.write(folder, model.name);
}

const SphereModel kSphereModels[] = {
    {.name = "metal"},
    {.name = "metal_textured", .metallic_roughness_texture = true},
    {.name = "dielectric", .metallic = 0.0f},
    {.name = "dielectric_textured", .metallic = 0.0f, .metallic_roughness_texture = true},
    {.name = "flat_normals", .normal_texels = uniform_texels(128, 128, 255)},
    {.name = "striped_normals", .normal_texels = striped_texels()},
    {.name = "no_tangents", .tangents = false},
    {.name = "no_tangents_flat_normals", .normal_texels = uniform_texels(128, 128, 255), .tangents = false},
    {.name = "no_tangents_striped_normals", .normal_texels = striped_texels(), .tangents = false},
    // Normals leaning 45 degrees towards one side of the texture, on a dielectric.
    {.name = "lean_up", .metallic = 0.0f, .normal_texels = uniform_texels(128, 218, 218)},
    {.name = "lean_down", .metallic = 0.0f, .normal_texels = uniform_texels(128, 38, 218)},
    {.name = "lean_right", .metallic = 0.0f, .normal_texels = uniform_texels(218, 128, 218)},
    {.name = "lean_left", .metallic = 0.0f, .normal_texels = uniform_texels(38, 128, 218)},
    {.name = "no_tangents_lean_up", .metallic = 0.0f, .normal_texels = uniform_texels(128, 218, 218),
     .tangents = false},
    {.name = "no_tangents_lean_down", .metallic = 0.0f, .normal_texels = uniform_texels(128, 38, 218),
     .tangents = false},
    {.name = "no_tangents_lean_right", .metallic = 0.0f, .normal_texels = uniform_texels(218, 128, 218),
     .tangents = false},
    {.name = "no_tangents_lean_left", .metallic = 0.0f, .normal_texels = uniform_texels(38, 128, 218),
     .tangents = false},
};

// Models generated by the test, baked into a demo folder of their own and
// viewed by the orbit camera at full brightness, each alone in its picture.
std::filesystem::path generated_models_folder() {
  char name[] = "/tmp/tessary_generated_XXXXXX";
  if (!mkdtemp(name)) std::abort();
  const std::filesystem::path folder = name, run_dir = TESSARY_RUN_DIR;
  gltf_fixture::write_text(folder / "demo.toml", R"([demo]
name = "Generated"
group = "Tessary"
party = "Tests"
track = "track.ogg"
scene = "none.gltf"

[[channels]]
name = "camera_fade"
keys = [{ time = 0.0, value = "1.0" }]

[[shots]]
name = "NoSuchCamera"
time = 0.0
)");
  std::filesystem::create_symlink(run_dir / "track.ogg", folder / "track.ogg");
  std::filesystem::create_directory(folder / "res");
  for (const auto& entry : std::filesystem::directory_iterator(run_dir / "res")) {
    std::filesystem::create_symlink(entry.path(), folder / "res" / entry.path().filename());
  }
  return folder;
}

void bake_generated(const std::filesystem::path& folder, const std::string& name) {
  const std::string command = "cd '" + folder.string() + "' && '" TESSARY_BAKE_MODEL "' " + name + ".gltf res >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << "baking " << name;
}

// The pictures of the named models, one after another in one player.
std::vector<Picture> pictures_in(const std::filesystem::path& folder, std::initializer_list<const char*> names,
                                 bool mesh_shaders) {
  std::vector<Picture> pictures;
  Player player({.mesh_shaders = mesh_shaders, .run_dir = folder, .model = std::string(*names.begin()) + ".gltf"});
  EXPECT_EQ(player.renderer().mesh_fns.has_value(), mesh_shaders);
  for (const char* name : names) {
    if (name != *names.begin()) player.open_model(std::string(name) + ".gltf");
    pictures.push_back(player.picture_at(10s));
  }
  return pictures;
}

class ShadingPictures : public testing::Test {
 protected:
  // The demo folder: demo.toml whose shot names no camera (so the orbit
  // camera looks on) and at full brightness, the sample track, the shader resources and the
  // sphere models baked beside them.
  static void SetUpTestSuite() {
    folder_ = generated_models_folder();
    for (const SphereModel& model : kSphereModels) {
      write_sphere_model(folder_, model);
      bake_generated(folder_, model.name);
    }
  }

  static void TearDownTestSuite() {
    std::filesystem::current_path(TESSARY_RUN_DIR);
    std::filesystem::remove_all(folder_);
  }

  static std::vector<Picture> pictures_of(std::initializer_list<const char*> names, bool mesh_shaders = false) {
    return pictures_in(folder_, names, mesh_shaders);
  }

  static inline std::filesystem::path folder_;
};

// Mean linear brightness (0 to 255) over a square of the picture's centre,
// where the sphere faces the camera.
double centre_brightness(const Picture& picture, int half_size = 24) {
  double sum = 0;
  int count = 0;
  for (int y = picture.height / 2 - half_size; y < picture.height / 2 + half_size; ++y) {
    for (int x = picture.width / 2 - half_size; x < picture.width / 2 + half_size; ++x) {
      const Rgb c = picture.at(x, y);
      sum += 0.2126 * decoded(c.r) + 0.7152 * decoded(c.g) + 0.0722 * decoded(c.b);
      ++count;
    }
  }
  return sum / count;
}

TEST_F(ShadingPictures, FactorsAndAUniformTextureGiveOnePictureAndMetalDiffersFromDielectric) {
  const std::vector<Picture> p = pictures_of({"metal", "metal_textured", "dielectric", "dielectric_textured"});
  EXPECT_LT(differing_share(p[0], p[1], 2), 0.001);
  EXPECT_LT(differing_share(p[2], p[3], 2), 0.001);
  // The sphere covers about a fifth of the picture.
  EXPECT_GT(differing_share(p[0], p[2], 24), 0.1);
  // A metal without surroundings still shows: it reflects the sky.
  EXPECT_GT(centre_brightness(p[0]), 20.0);
}

TEST_F(ShadingPictures, AFlatNormalTextureChangesNothingAndAStripedOneChangesThePicture) {
  const std::vector<Picture> p = pictures_of({"metal", "flat_normals", "striped_normals", "no_tangents",
                                              "no_tangents_flat_normals", "no_tangents_striped_normals"});
  // With the mesh's tangents, then with a frame from screen-space derivatives.
  for (size_t at : {0, 3}) {
    SCOPED_TRACE(at == 0 ? "tangents" : "no tangents");
    // 128 stands for 0.5 / 127.5 rather than 0: a lean of a fifth of a degree.
    EXPECT_LT(differing_share(p[at], p[at + 1], 6), 0.0005);
    EXPECT_GT(differing_share(p[at], p[at + 2], 24), 0.05);
  }
  EXPECT_LT(differing_share(p[0], p[3], 2), 0.001);
  // Both frames lean the stripes' normals the same way.
  EXPECT_LT(differing_share(p[2], p[5], 24), 0.01);
}

// The light comes from above, right and in front. On the sphere's face the
// texture's right is the world's +X and its up the world's +Y.
TEST_F(ShadingPictures, NormalTexturesLeanTheSurfaceTheWayTheirChannelsSay) {
  const std::vector<Picture> p = pictures_of({"dielectric", "lean_up", "lean_down", "lean_right", "lean_left",
                                              "no_tangents_lean_up", "no_tangents_lean_down",
                                              "no_tangents_lean_right", "no_tangents_lean_left"});
  const double flat = centre_brightness(p[0]);
  for (size_t at : {1, 5}) {
    SCOPED_TRACE(at == 1 ? "tangents" : "no tangents");
    const double up = centre_brightness(p[at]), down = centre_brightness(p[at + 1]);
    const double right = centre_brightness(p[at + 2]), left = centre_brightness(p[at + 3]);
    EXPECT_GT(up, flat + 20) << "up " << up << ", flat " << flat;
    EXPECT_LT(down, flat - 10) << "down " << down << ", flat " << flat;
    EXPECT_GT(right, left + 20) << "right " << right << ", left " << left;
  }
}

// Models written and baked by the test that needs them, into the suite's
// folder: one mesh drawn by one node, with at most one material.
struct PlainModel {
  std::string name;
  MeshData mesh;           // tangents are written when the mesh has them
  bool materials = true;   // false: the model has no materials and its primitive names none
  gltf_fixture::json material = gltf_fixture::json::object();
  std::vector<uint8_t> base_color_texels = {};  // width x 4 grey texels, none when empty
  std::vector<uint8_t> normal_texels = {};      // 8 x 8 RGB texels, none when empty
};

void write_and_bake_plain_model(const std::filesystem::path& folder, PlainModel model) {
  using gltf_fixture::json;
  auto flat = [](const auto& vectors) {
    std::vector<float> values;
    for (const auto& v : vectors) values.insert(values.end(), v.begin(), v.end());
    return values;
  };
  gltf_fixture::Document d;
  json attributes = {{"POSITION", d.add_floats(flat(model.mesh.positions), "VEC3", 3)},
                     {"NORMAL", d.add_floats(flat(model.mesh.normals), "VEC3", 3)},
                     {"TEXCOORD_0", d.add_floats(flat(model.mesh.tex_coords), "VEC2", 2)}};
  if (!model.mesh.tangents.empty()) attributes["TANGENT"] = d.add_floats(flat(model.mesh.tangents), "VEC4", 4);
  const int indices = d.add_accessor(model.mesh.indices, gltf_fixture::kUnsignedShort, "SCALAR", 1);
  d.add_mesh(attributes, indices, model.materials ? 0 : -1);
  auto add_texture = [&](uint32_t width, uint32_t height, int channels, const std::vector<uint8_t>& texels) {
    const int image = d.add_image(gltf_fixture::encode_png(width, height, channels, 8, texels));
    d.array("textures").push_back({{"source", image}});
    return int(d.gltf["textures"].size() - 1);
  };
  if (!model.base_color_texels.empty()) {
    model.material["pbrMetallicRoughness"]["baseColorTexture"] = {
        {"index", add_texture(uint32_t(model.base_color_texels.size() / 4), 4, 1, model.base_color_texels)}};
  }
  if (!model.normal_texels.empty()) model.material["normalTexture"] = {{"index", add_texture(8, 8, 3, model.normal_texels)}};
  if (model.materials) d.array("materials").push_back(model.material);
  d.array("nodes").push_back({{"mesh", 0}});
  d.gltf["scenes"] = json::array({{{"nodes", {0}}}});
  d.gltf["scene"] = 0;
  d.write(folder, model.name);
  bake_generated(folder, model.name);
}

// A square of side 2.4 facing the camera, its texture's u growing towards -X:
// the left half of a symmetric model, whose UVs mirror the right half's.
// With tangents, they point along u, with the handedness that makes the
// bitangent point along decreasing v, as glTF asks of tangents.
MeshData mirrored_uv_square(bool tangents) {
  MeshData square;
  const float corners[4][2] = {{-1.2f, -1.2f}, {1.2f, -1.2f}, {1.2f, 1.2f}, {-1.2f, 1.2f}};
  for (const auto& c : corners) {
    square.positions.push_back({c[0], c[1], 0});
    square.normals.push_back({0, 0, 1});
    square.tex_coords.push_back({c[0] < 0 ? 1.0f : 0.0f, c[1] < 0 ? 1.0f : 0.0f});
    if (tangents) square.tangents.push_back({-1, 0, 0, -1});
  }
  square.indices = {0, 1, 2, 0, 2, 3};
  return square;
}

// A normal texture leaning up (towards decreasing v) shades a mirrored UV
// island as the frame derived from the texture coordinates does.
TEST_F(ShadingPictures, TangentsWithMirroredHandednessLeanNormalsAsTheTextureCoordinatesDo) {
  using gltf_fixture::json;
  const json dielectric = {{"pbrMetallicRoughness", {{"metallicFactor", 0.0}, {"roughnessFactor", 0.5}}}};
  for (const bool tangents : {true, false}) {
    write_and_bake_plain_model(folder_, {.name = tangents ? "mirrored_uv_tangents" : "mirrored_uv",
                                         .mesh = mirrored_uv_square(tangents),
                                         .material = dielectric,
                                         .normal_texels = uniform_texels(128, 218, 218)});
  }
  write_and_bake_plain_model(folder_, {.name = "mirrored_uv_flat", .mesh = mirrored_uv_square(true), .material = dielectric});
  const std::vector<Picture> p = pictures_of({"mirrored_uv_tangents", "mirrored_uv", "mirrored_uv_flat"});
  EXPECT_LT(differing_share(p[0], p[1], 2), 0.001);
  // The light comes from above: leaning up brightens the square.
  EXPECT_GT(centre_brightness(p[1]), centre_brightness(p[2]) + 10);
  // The mesh-shader path reads the tangents alike.
  const Picture meshlets = pictures_of({"mirrored_uv_tangents"}, true)[0];
  EXPECT_LT(differing_share(p[0], meshlets, 8), 0.01);
}

// Hand-made tangents may change handedness from corner to corner of one
// triangle. Each fragment takes one handedness, so every pixel shows as in the
// square of one handedness or in that of the other, never the collapsed
// bitangent in between.
TEST_F(ShadingPictures, EachPixelTakesOneHandednessWhereCornersDisagree) {
  using gltf_fixture::json;
  const json dielectric = {{"pbrMetallicRoughness", {{"metallicFactor", 0.0}, {"roughnessFactor", 0.5}}}};
  const char* names[] = {"left_handed", "right_handed", "mixed_handed"};
  for (int n = 0; n < 3; ++n) {
    MeshData square = mirrored_uv_square(true);
    for (size_t corner = 0; corner < 4; ++corner) {
      // Corner 1 lies in one triangle only: that triangle mixes the two.
      square.tangents[corner][3] = n == 1 || (n == 2 && corner == 1) ? 1.0f : -1.0f;
    }
    write_and_bake_plain_model(folder_, {.name = names[n], .mesh = square, .material = dielectric,
                                         .normal_texels = uniform_texels(128, 218, 218)});
  }
  for (const bool mesh_shaders : {false, true}) {
    SCOPED_TRACE(mesh_shaders ? "mesh shaders" : "indexed");
    const std::vector<Picture> p = pictures_of({"left_handed", "right_handed", "mixed_handed"}, mesh_shaders);
    ASSERT_GT(differing_share(p[0], p[1], 10), 0.05);
    int neither = 0, right_only = 0;
    for (size_t i = 0; i < p[2].pixels.size(); ++i) {
      const int to_left = difference(p[2].pixels[i], p[0].pixels[i]);
      const int to_right = difference(p[2].pixels[i], p[1].pixels[i]);
      neither += std::min(to_left, to_right) > 2;
      right_only += to_right <= 2 && to_left > 10;
    }
    EXPECT_LT(neither, int(p[2].pixels.size() / 1000));
    EXPECT_GT(right_only, int(p[2].pixels.size() / 100));
  }
}

// A model without materials draws with glTF's default material: white, fully metallic and rough.
TEST_F(ShadingPictures, AModelWithoutMaterialsLooksLikeGltfsDefaultMaterialWrittenOut) {
  const MeshData sphere = make_sphere(1.2f, 24, 48);
  write_and_bake_plain_model(folder_, {.name = "no_materials", .mesh = sphere, .materials = false});
  write_and_bake_plain_model(
      folder_, {.name = "default_material",
                .mesh = sphere,
                .material = {{"pbrMetallicRoughness",
                              {{"baseColorFactor", {1.0, 1.0, 1.0, 1.0}}, {"metallicFactor", 1.0}, {"roughnessFactor", 1.0}}}}});
  const std::vector<Picture> p = pictures_of({"no_materials", "default_material", "dielectric"});
  EXPECT_LT(differing_share(p[0], p[1], 2), 0.001);
  EXPECT_GT(differing_share(p[0], p[2], 24), 0.1);
}

// A base colour ramp over the darkest sRGB values, 0 to 60, on a square
// facing the camera: the picture keeps its steps apart instead of folding
// them into the few levels that 8 bits of linear light have down there.
TEST_F(ShadingPictures, ADarkRampKeepsItsSteps) {
  std::vector<uint8_t> ramp;
  for (int row = 0; row < 4; ++row) {
    for (int x = 0; x < 61; ++x) ramp.push_back(uint8_t(x));
  }
  MeshData square = mirrored_uv_square(false);
  for (auto& uv : square.tex_coords) uv[0] = 1.0f - uv[0];  // darkest on the left
  write_and_bake_plain_model(folder_, {.name = "dark_ramp",
                                       .mesh = square,
                                       .material = {{"pbrMetallicRoughness", {{"metallicFactor", 0.0}, {"roughnessFactor", 1.0}}}},
                                       .base_color_texels = ramp});
  const Picture picture = pictures_of({"dark_ramp"})[0];
  std::vector<int> levels;
  int covered = 0;
  for (int x = 0; x < picture.width; ++x) {
    const Rgb c = picture.at(x, picture.height / 2);
    if (near(c, kClear, 40)) continue;
    ++covered;
    levels.push_back(c.g);
  }
  ASSERT_GT(covered, picture.width / 4);
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  EXPECT_GE(levels.size(), 16u) << "from " << levels.front() << " to " << levels.back();
}

// The heap allocations `work` makes on this thread.
template <typename Work>
uint64_t allocations_in(Work&& work) {
  g_allocations = 0;
  t_counting = true;
  work();
  t_counting = false;
  return g_allocations.load();
}

// The frame's CPU work on the sample scene (its baked scene resource and
// animations, meshes of one primitive each): scene lists, camera, constants
// and the draw data of both paths, as the frame writes them into its slot.
TEST(FrameAllocations, NoneInTheFramesCpuWorkOnceWarm) {
  std::filesystem::current_path(TESSARY_RUN_DIR);
  AppState state;
  state.config = std::move(*parse_config(*read_demo_file("demo.toml")));
  state.camera_fade = *build_channel_spline(state.config, "camera_fade", KeyInterpolation::Linear);
  Renderer renderer;
  renderer.model.scene = fetch_resource("scene.gltf");
  renderer.model.animations = *animations_from_scene(renderer.model.scene);
  renderer.model.materials.resize(4);
  renderer.model.meshes.assign(4, std::vector<GpuPrimitive>(1));
  renderer.swapchain.extent = {1920, 1080};
  std::vector<std::byte> slot_bytes(FRAME_SLOT_SIZE);

  uint32_t draws = 0;
  auto frame = [&](float t) {
    const PreparedFrame prepared = prepare_frame(state, renderer, t);
    for (DrawPath path : {DrawPath::Indexed, DrawPath::MeshShader}) {
      SlotWriter slot{slot_bytes};
      write_frame_constants(slot, prepared.constants, renderer.model.materials);
      lay_out_draws(DrawInputs{path, renderer.frame_lists.draw_records, renderer.model.meshes,
                               instance_list(renderer.frame_lists), prepared.view_projection, 0},
                    slot, renderer.primitive_draws);
      draws += uint32_t(renderer.primitive_draws.size());
    }
  };
  for (int i = 0; i < 10; ++i) frame(float(i));
  ASSERT_GT(renderer.frame_lists.instance_nodes.size(), 5u);
  // Every shot and camera, the fade in and out.
  EXPECT_EQ(allocations_in([&] { for (int i = 0; i < 100; ++i) frame(float(i)); }), 0u);
  EXPECT_GT(draws, 0u);
}

// `count` frames, 1/60 s of music apart.
void play_frames(Player& player, int count) {
  for (int frame = 0; frame < count; ++frame) {
    g_audio_now += 16'666'667ns;
    player.pump();
  }
}


// The whole frame, overlay included, on the GPU.
TEST(FrameAllocations, NoneOnTheMainThreadOnceTheFramesAreWarm) {
  Player player({});
  player.seek(5s);
  play_frames(player, 20);
  EXPECT_EQ(allocations_in([&] { play_frames(player, 100); }), 0u);
}

// One triangle shown by two nodes; node 1's scale goes from (1, 1, 1) at 0 s
// to (-1, 1, 1) at 11 s, so it turns mirrored at 5.5 s and the frame's draws
// split into a kept and a mirrored run from then on.
void write_turning_model(const std::filesystem::path& folder) {
  gltf_fixture::Document d = gltf_fixture::triangle();
  d.array("nodes").push_back({{"mesh", 0}});
  d.array("nodes").push_back({{"mesh", 0}, {"translation", {1.5f, 0.0f, 0.0f}}});
  const int times = d.add_floats({0.0f, 11.0f}, "SCALAR", 1);
  const int scales = d.add_floats({1, 1, 1, -1, 1, 1}, "VEC3", 3);
  d.gltf["animations"] = gltf_fixture::json::array(
      {{{"channels", {{{"sampler", 0}, {"target", {{"node", 1}, {"path", "scale"}}}}}},
        {"samplers", {{{"input", times}, {"output", scales}, {"interpolation", "LINEAR"}}}}}});
  d.gltf["scenes"] = gltf_fixture::json::array({{{"nodes", {0, 1}}}});
  d.gltf["scene"] = 0;
  d.write(folder, "turning");
}

// The whole frame while a node turns mirrored inside the frames counted: loaded
// on the indexed path, and swapped in over another model, as File > Open does,
// on the mesh-shader path. The draw list is sized when the model is installed.
TEST(FrameAllocations, NoneWhenANodeTurnsMirroredOnceTheFramesAreWarm) {
  const std::filesystem::path folder = generated_models_folder();
  write_turning_model(folder);
  bake_generated(folder, "turning");
  write_and_bake_plain_model(folder, {.name = "square", .mesh = mirrored_uv_square(false)});
  for (const bool mesh_shaders : {false, true}) {
    SCOPED_TRACE(mesh_shaders ? "mesh shaders, swapped in" : "indexed, loaded");
    Player player({.mesh_shaders = mesh_shaders, .run_dir = folder,
                   .model = mesh_shaders ? "square.gltf" : "turning.gltf"});
    ASSERT_EQ(player.renderer().mesh_fns.has_value(), mesh_shaders);
    if (mesh_shaders) player.open_model("turning.gltf");
    const FrameLists& lists = player.renderer().frame_lists;
    const auto mirrored = [&] {
      return std::count_if(lists.instance_nodes.begin(), lists.instance_nodes.end(),
                           [&](uint32_t node) { return mirrors(lists.worlds.matrices[node]); });
    };
    player.seek(5s);
    play_frames(player, 20);
    ASSERT_EQ(lists.instance_nodes.size(), 2u);
    ASSERT_EQ(mirrored(), 0);
    EXPECT_EQ(allocations_in([&] { play_frames(player, 100); }), 0u);
    EXPECT_EQ(mirrored(), 1);
    EXPECT_EQ(player.renderer().primitive_draws.size(), 2u);
  }
  std::filesystem::current_path(TESSARY_RUN_DIR);
  std::filesystem::remove_all(folder);
}

// A box off the origin with a face normal per corner, its triangles wound
// counter-clockwise seen from outside; `mirror_x` mirrors it in x and winds
// its triangles the other way, so that they stay counter-clockwise.
struct BoxMesh {
  std::vector<float> positions, normals;
  std::vector<uint16_t> indices;
};

BoxMesh box_mesh(bool mirror_x) {
  const glm::vec3 centre(0.6f, 0.1f, 0.0f), half(0.5f, 0.35f, 0.45f);
  BoxMesh box;
  for (int axis = 0; axis < 3; ++axis) {
    for (const float sign : {1.0f, -1.0f}) {
      glm::vec3 n(0.0f), u(0.0f), v(0.0f);
      n[axis] = sign;
      u[(axis + 1) % 3] = 1.0f;
      v[(axis + 2) % 3] = 1.0f;
      if (sign < 0) std::swap(u, v);  // u x v = n
      const auto first = uint16_t(box.positions.size() / 3);
      for (const glm::vec2 corner : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)}) {
        glm::vec3 p = centre + half * (n + corner.x * u + corner.y * v), normal = n;
        if (mirror_x) p.x = -p.x, normal.x = -normal.x;
        box.positions.insert(box.positions.end(), {p.x, p.y, p.z});
        box.normals.insert(box.normals.end(), {normal.x, normal.y, normal.z});
      }
      for (const int corner : {0, 1, 2, 0, 2, 3}) box.indices.push_back(uint16_t(first + corner));
    }
  }
  if (mirror_x) {
    for (size_t t = 0; t < box.indices.size(); t += 3) std::swap(box.indices[t + 1], box.indices[t + 2]);
  }
  return box;
}

// The box as one mesh shown by `nodes` nodes of one rotation and scale.
void write_box_model(const std::filesystem::path& folder, const std::string& name, bool mirror_x_in_data,
                     glm::vec3 node_scale, int nodes = 1) {
  using gltf_fixture::json;
  const BoxMesh box = box_mesh(mirror_x_in_data);
  gltf_fixture::Document d;
  const json attributes = {{"POSITION", d.add_floats(box.positions, "VEC3", 3)},
                           {"NORMAL", d.add_floats(box.normals, "VEC3", 3)}};
  d.add_mesh(attributes, d.add_accessor(box.indices, gltf_fixture::kUnsignedShort, "SCALAR", 1), 0);
  d.array("materials").push_back(
      {{"pbrMetallicRoughness", {{"baseColorFactor", {0.8f, 0.5f, 0.2f, 1.0f}}, {"metallicFactor", 0.0f},
                                 {"roughnessFactor", 0.5f}}}});
  // Turned so that three faces of different light show.
  const json rotation = {0.2336f, 0.3504f, 0.1168f, 0.8995f};
  json roots = json::array();
  for (int n = 0; n < nodes; ++n) {
    d.array("nodes").push_back({{"mesh", 0}, {"rotation", rotation}, {"scale", {node_scale.x, node_scale.y, node_scale.z}}});
    roots.push_back(n);
  }
  d.gltf["scenes"] = json::array({{{"nodes", roots}}});
  d.gltf["scene"] = 0;
  d.write(folder, name);
}

double clear_share(const Picture& picture) {
  size_t clear = 0;
  for (const Rgb& c : picture.pixels) clear += near(c, kClear, 40);
  return double(clear) / double(picture.pixels.size());
}

class MirrorPictures : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = generated_models_folder();
    write_box_model(folder_, "mirrored_by_node", false, {-1, 1, 1});
    write_box_model(folder_, "mirrored_in_data", true, {1, 1, 1});
    for (const char* name : {"mirrored_by_node", "mirrored_in_data"}) bake_generated(folder_, name);
  }
  static void TearDownTestSuite() {
    std::filesystem::current_path(TESSARY_RUN_DIR);
    std::filesystem::remove_all(folder_);
  }
  static inline std::filesystem::path folder_;
};

TEST_F(MirrorPictures, ABoxMirroredByItsNodeLooksLikeTheBoxMirroredInItsVertexData) {
  for (const bool mesh_shaders : {false, true}) {
    SCOPED_TRACE(mesh_shaders ? "mesh shaders" : "indexed");
    const std::vector<Picture> p = pictures_in(folder_, {"mirrored_by_node", "mirrored_in_data"}, mesh_shaders);
    EXPECT_LT(clear_share(p[1]), 0.9);  // the box shows
    EXPECT_LT(differing_share(p[0], p[1], 2), 0.001);
  }
}

// A baked mesh resource whose meshlet data gains empty meshlets after its own,
// resealed under its key: more work groups to dispatch, nothing more to draw.
void add_empty_meshlets(const std::filesystem::path& folder, const std::string& key, uint32_t meshlet_count) {
  const std::filesystem::path path = folder / resource_path(key);
  std::vector<uint8_t> file;
  {
    std::ifstream in(path, std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const ByteSpan payload = *envelope_payload(file);
  MeshHeader header;
  std::memcpy(&header, payload.data(), sizeof header);
  std::vector<uint8_t> data(header.unpacked_size);
  ASSERT_TRUE(unpack_lz4_payload<MeshHeader>(payload, data).ok());
  // Descriptors, then bounds, then the vertex references and triangle bytes.
  const uint32_t own = header.meshlet_count, added = meshlet_count - own;
  const auto at = data.begin() + header.meshlet_offset;
  std::vector<uint8_t> meshlets(at, at + 16 * own);
  meshlets.resize(meshlets.size() + 16 * added, 0);
  meshlets.insert(meshlets.end(), at + 16 * own, at + 64 * own);
  meshlets.resize(meshlets.size() + 48 * added, 0);
  meshlets.insert(meshlets.end(), at + 64 * own, data.end());
  data.erase(at, data.end());
  data.insert(data.end(), meshlets.begin(), meshlets.end());
  header.meshlet_count = meshlet_count;
  header.unpacked_size = uint32_t(data.size());

  const std::vector<uint8_t> encoded = *encode_mesh_payload(header, data);
  std::vector<uint8_t> out(file.begin(), file.begin() + kResourceHeaderSize);
  const auto size = uint32_t(encoded.size());
  std::memcpy(out.data() + offsetof(ResourceHeader, payload_size), &size, sizeof size);
  out.insert(out.end(), encoded.begin(), encoded.end());
  reseal_resource(out, key);
  gltf_fixture::write_bytes(path, out.data(), out.size());
}

// Draws past the device's mesh work-group limits in one dispatch: a primitive
// of 70,000 meshlets (more than x allows) and one of 2,200 meshlets shown by
// 2,000 instances (more work groups than the total allows). Both are split
// into dispatches within the limits read from the device, and the validation
// layer, which checks every dispatch as it is recorded, stays silent.
class MeshTaskPictures : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = generated_models_folder();
    write_box_model(folder_, "many_meshlets", false, {1, 1, 1});
    write_box_model(folder_, "many_instances", false, {1, 1, 1}, 2000);
    write_box_model(folder_, "one_box", false, {1, 1, 1});
    for (const char* name : {"many_meshlets", "many_instances", "one_box"}) bake_generated(folder_, name);
    add_empty_meshlets(folder_, "many_meshlets.gltf:[Mesh 1/1, Prim 1/1]", 70000);
    add_empty_meshlets(folder_, "many_instances.gltf:[Mesh 1/1, Prim 1/1]", 2200);
  }
  static void TearDownTestSuite() {
    std::filesystem::current_path(TESSARY_RUN_DIR);
    std::filesystem::remove_all(folder_);
  }

  // Every draw of the frame within the device's limits, and together every
  // meshlet of every instance drawn.
  static void expect_draws_within_limits(const Renderer& renderer, uint64_t work_groups) {
    const MeshDispatchLimits& limits = renderer.mesh_limits;
    uint64_t drawn = 0;
    for (const PrimitiveDraw& draw : renderer.primitive_draws) {
      EXPECT_LE(draw.meshlet_count, limits.max_count[0]);
      EXPECT_LE(draw.instance_count, limits.max_count[2]);
      EXPECT_LE(uint64_t(draw.meshlet_count) * draw.instance_count, limits.max_total);
      drawn += uint64_t(draw.meshlet_count) * draw.instance_count;
    }
    EXPECT_EQ(drawn, work_groups);
  }

  static inline std::filesystem::path folder_;
};

TEST_F(MeshTaskPictures, APrimitiveOfMoreMeshletsThanOneDispatchTakesShowsWhatTheIndexedPathShows) {
  const Picture indexed = pictures_in(folder_, {"many_meshlets"}, false)[0];
  Player player({.mesh_shaders = true, .run_dir = folder_, .model = std::string("many_meshlets.gltf")});
  ASSERT_TRUE(player.renderer().mesh_fns.has_value());
  const Picture meshlets = player.picture_at(10s);
  expect_draws_within_limits(player.renderer(), 70000);
  EXPECT_LT(clear_share(indexed), 0.9);
  EXPECT_LT(differing_share(indexed, meshlets, 48), 0.005);
  EXPECT_LT(differing_share(indexed, meshlets, 8), 0.03);
}

// 4.4 million work groups a frame take the software rasteriser minutes, so
// the frame is recorded, where the layer checks each dispatch, and not run.
TEST_F(MeshTaskPictures, ADrawOfMoreWorkGroupsThanOneDispatchTakesIsRecordedWithinTheLimits) {
  Player player({.mesh_shaders = true, .run_dir = folder_, .model = std::string("many_instances.gltf")});
  Renderer& renderer = player.renderer();
  ASSERT_TRUE(renderer.mesh_fns.has_value());
  const PreparedFrame prepared = prepare_frame(player.state, renderer, 10.0f);
  SlotWriter slot = frame_slot_writer(renderer, 0);
  write_frame_constants(slot, prepared.constants, renderer.model.materials);
  record_frame(renderer, 0, 0, renderer.frame_lists, prepared.view_projection, slot);
  ASSERT_EQ(renderer.device.vkEndCommandBuffer(renderer.command_buffers[0]), VK_SUCCESS);
  expect_draws_within_limits(renderer, 2200ull * 2000);
  player.open_model("one_box.gltf");  // for the frame that ends the player
}

}  // namespace
