// The sample demo played by the program's own event handler and frame code in
// a window of ours, with the music clock held still by the test, so that each
// picture shows a chosen music time. Pictures are read back from the X server
// the way a screenshot would. Runs under with_vulkan (lavapipe, Xvfb and the
// validation layer); the allocation test runs without the layer.

#include "audio_device/audio_backend.hpp"
#include "assets/resource_store.hpp"
#include "main/app_state.hpp"
#include "main/demo_file.hpp"
#include "main/frame_update.hpp"
#include "main/handle_event.hpp"
#include "main/input.hpp"
#include "renderer/draw_data.hpp"
#include "renderer/renderer.hpp"
#include "scene/model_animation.hpp"
#include "timeline/shot.hpp"

#include "window_capture.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <glm/glm.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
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

// The clear colour (0.39, 0.58, 0.93) after the encoding: (168, 200, 247).
const uint8_t kClear[3] = {uint8_t(encoded(0.39f)), uint8_t(encoded(0.58f)), uint8_t(encoded(0.93f))};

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
};

// The program from start-up to teardown, driven one event batch at a time.
class Player {
 public:
  explicit Player(const PlayerOptions& options) {
    std::filesystem::current_path(TESSARY_RUN_DIR);
    audio_backend_set_clock(held_audio_clock);
    auto text = read_demo_file("demo.toml");
    EXPECT_TRUE(text.ok());
    auto config = parse_config(*text);
    EXPECT_TRUE(config.ok());
    state.config = std::move(*config);
    state.camera_fade = *build_channel_spline(state.config, "camera_fade", KeyInterpolation::Linear);
    state.args.allow_mesh_shaders = options.mesh_shaders;
    state.args.allow_raytracing = options.ray_tracing;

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
int decoded(int srgb) {
  const float c = float(srgb) / 255.0f;
  const float linear = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
  return int(std::lround(linear * 255.0f));
}

// Judged in linear light, where the encoding's compression of bright values does not blur the hue.
bool reddish(Rgb c) {
  const int r = decoded(c.r), g = decoded(c.g), b = decoded(c.b);
  return r > g + 40 && r > b + 40;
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
  EXPECT_NEAR(centre.b, encoded(0.93f * 0.5f), 12);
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
    const Rgb c = picture->at(orb.x, orb.y);
    EXPECT_TRUE(reddish(c)) << "orb at " << orb.x << "," << orb.y << " shows " << c.r << " " << c.g << " " << c.b;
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
  EXPECT_TRUE(near(picture.at(240, 135), kClear, 1));
  EXPECT_TRUE(near(picture.at(orb->x, orb->y), kClear, 2));
  // The vignette darkens the corners a little, and only a little.
  const Rgb corner = picture.at(0, picture.height - 1);
  EXPECT_LT(corner.b, kClear[2] - 10);
  EXPECT_GT(corner.b, encoded(0.93f * 0.75f) - 2);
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
  EXPECT_TRUE(reddish(picture.at(orb->x, orb->y)));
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
  g_allocations = 0;
  t_counting = true;
  for (int i = 0; i < 100; ++i) frame(float(i));  // every shot and camera, the fade in and out
  t_counting = false;
  EXPECT_EQ(g_allocations.load(), 0u);
  EXPECT_GT(draws, 0u);
}

// The whole frame, overlay included, on the GPU.
TEST(FrameAllocations, NoneOnTheMainThreadOnceTheFramesAreWarm) {
  Player player({});
  player.seek(5s);
  for (int frame = 0; frame < 20; ++frame) {
    g_audio_now += 16'666'667ns;
    player.pump();
  }
  g_allocations = 0;
  t_counting = true;
  for (int frame = 0; frame < 100; ++frame) {
    g_audio_now += 16'666'667ns;
    player.pump();
  }
  t_counting = false;
  EXPECT_EQ(g_allocations.load(), 0u);
}

}  // namespace
