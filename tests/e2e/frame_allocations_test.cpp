// The whole frame on the GPU, overlay included, while a node of the model
// turns mirrored: its scale is animated from (1, 1, 1) to (-1, 1, 1) and
// passes through 0 at 5.5 s, inside the frames counted. Its mesh is shown by
// a second node that stays as it is, so the frame's draws split into a kept
// and a mirrored run from then on. Runs under with_display (lavapipe, Xvfb),
// without the validation layer, whose own bookkeeping allocates on every call.

#include "audio_device/audio_backend.hpp"
#include "main/app_state.hpp"
#include "main/demo_file.hpp"
#include "main/handle_event.hpp"
#include "main/input.hpp"
#include "main/overlay_actions.hpp"
#include "renderer/draw_data.hpp"
#include "renderer/renderer.hpp"

#include "../assets/gltf_fixture.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>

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

// One triangle shown by two nodes; node 1 turns mirrored half way from 0 s to 11 s.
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

// One triangle, one node, nothing animated.
void write_still_model(const std::filesystem::path& folder) {
  gltf_fixture::Document d = gltf_fixture::triangle();
  d.array("nodes").push_back({{"mesh", 0}});
  d.gltf["scenes"] = gltf_fixture::json::array({{{"nodes", {0}}}});
  d.gltf["scene"] = 0;
  d.write(folder, "still");
}

// A demo folder of its own: the sample track and shader resources, both
// models baked beside them, the orbit camera at full brightness.
std::filesystem::path demo_folder() {
  char name[] = "/tmp/tessary_frame_allocations_XXXXXX";
  if (!mkdtemp(name)) std::abort();
  const std::filesystem::path folder = name, run_dir = TESSARY_RUN_DIR;
  gltf_fixture::write_text(folder / "demo.toml", R"([demo]
name = "Frame allocations"
group = "Tessary"
party = "Tests"
track = "track.ogg"
scene = "turning.gltf"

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
  write_turning_model(folder);
  write_still_model(folder);
  for (const char* model : {"turning", "still"}) {
    const std::string command =
        "cd '" + folder.string() + "' && '" TESSARY_BAKE_MODEL "' " + model + ".gltf res >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << "baking " << model;
  }
  return folder;
}

// The program from start-up to teardown in `folder`, driven one event batch at a time.
class Player {
 public:
  Player(const std::filesystem::path& folder, bool mesh_shaders, std::optional<std::filesystem::path> model) {
    std::filesystem::current_path(folder);
    audio_backend_set_clock(held_audio_clock);
    auto config = parse_config(*read_demo_file("demo.toml"));
    EXPECT_TRUE(config.ok()) << config.error().chain();
    state.config = std::move(*config);
    state.camera_fade = *build_channel_spline(state.config, "camera_fade", KeyInterpolation::Linear);
    state.args.allow_mesh_shaders = mesh_shaders;
    state.args.file = model;
    static const bool sdl_started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    EXPECT_TRUE(sdl_started);
    state.window = SDL_CreateWindow("Frame allocations", 0, 0, 320, 180, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    state.start_time = MonotonicClock::now();
    state.last_tick = state.previous_tick = state.start_time;
    emit(EventKind::NewEvents);
    emit(EventKind::Resumed);
    if (!state.engine) std::abort();  // the reason is on standard output
  }

  ~Player() {
    WindowEvent escape;
    escape.kind = EventKind::Keyboard;
    escape.key = kEscapeKey;
    escape.pressed = true;
    handle_event(state, escape, flow);
    emit(EventKind::MainEventsCleared);
    emit(EventKind::LoopDestroyed);
    SDL_DestroyWindow(state.window);
    audio_backend_set_clock(nullptr);
  }

  Renderer& renderer() { return *state.engine; }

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

  // How many of the frame's instances mirror what they draw.
  size_t mirrored_instances() {
    const FrameLists& lists = renderer().frame_lists;
    return size_t(std::count_if(lists.instance_nodes.begin(), lists.instance_nodes.end(),
                                [&](uint32_t node) { return mirrors(lists.worlds.matrices[node]); }));
  }

  AppState state;
  ControlFlow flow;

 private:
  void emit(EventKind kind) {
    WindowEvent event;
    event.kind = kind;
    handle_event(state, event, flow);
  }
};

class FrameAllocations : public testing::Test {
 protected:
  static void SetUpTestSuite() { folder_ = demo_folder(); }
  static void TearDownTestSuite() {
    std::filesystem::current_path(TESSARY_RUN_DIR);
    std::filesystem::remove_all(folder_);
  }
  static inline std::filesystem::path folder_;
};

// Loaded as the demo's scene on the indexed path; swapped in over a still
// model, as File > Open does, on the mesh-shader path.
TEST_F(FrameAllocations, NoneWhenANodeTurnsMirroredOnceTheFramesAreWarm) {
  for (const bool mesh_shaders : {false, true}) {
    SCOPED_TRACE(mesh_shaders ? "mesh shaders, swapped in" : "indexed, loaded");
    Player player(folder_, mesh_shaders, mesh_shaders ? std::optional<std::filesystem::path>("still.gltf")
                                                      : std::nullopt);
    ASSERT_EQ(player.renderer().mesh_fns.has_value(), mesh_shaders);
    if (mesh_shaders) player.open_model("turning.gltf");
    ASSERT_TRUE(player.renderer().audio_track->seek(5s).ok());
    for (int frame = 0; frame < 20; ++frame) {
      g_audio_now += 16'666'667ns;
      player.pump();
    }
    ASSERT_EQ(player.renderer().frame_lists.instance_nodes.size(), 2u);
    ASSERT_EQ(player.mirrored_instances(), 0u);
    g_allocations = 0;
    t_counting = true;
    for (int frame = 0; frame < 100; ++frame) {
      g_audio_now += 16'666'667ns;
      player.pump();
    }
    t_counting = false;
    EXPECT_EQ(player.mirrored_instances(), 1u);
    EXPECT_EQ(player.renderer().primitive_draws.size(), 2u);
    EXPECT_EQ(g_allocations.load(), 0u);
  }
}

}  // namespace
