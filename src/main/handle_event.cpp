/*
 * Reacts to each shell event. It stamps frame times on NewEvents and creates the renderer on
 * Resumed, loading the model and starting the music. It also resizes the renderer, turns keys and
 * mouse input into exit requests, key state and orbit values, runs a frame on MainEventsCleared,
 * and tears the renderer down on LoopDestroyed. Raw SDL events reach the overlay before anything
 * else. Every case that touches the renderer first checks that it exists, since it is made only on
 * the first Resumed and creation may fail.
 */
#include "main/handle_event.hpp"

#include "audio_device/audio_device.hpp"
#include "common/fatal.hpp"
#include "main/app_state.hpp"
#include "main/frame_update.hpp"
#include "main/input.hpp"
#include "model/load_model.hpp"
#include "renderer/renderer.hpp"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

// Ties kEscapeKey to SDL's code, since translate_event passes key codes through unchanged.
static_assert(SDLK_ESCAPE == kEscapeKey);

namespace {

// The program does not go on without its model: a failed load stops it with the whole cause chain.
void load_first_model(Renderer& renderer, const std::filesystem::path& path) {
  auto loaded = load_model(renderer, path);
  if (!loaded) fatal("Failed to load model " + path.string() + ": " + loaded.error().chain());
}

// Opens and starts the demo's music; without it the demo runs silent.
void start_demo_track(Renderer& renderer, const std::string& track_path) {
  auto track = AudioTrack::open(track_path);
  if (!track) {
    std::fprintf(stderr, "Failed to load audio track: %s (%s)", track_path.c_str(), track.error().message().c_str());
    return;
  }
  auto played = track->play();
  // A track that opens but will not play is fatal, unlike one that fails to open.
  if (!played) fatal("Failed to play audio track: " + played.error().message());
  // Any earlier track is released before the new one takes its place.
  if (renderer.audio_track) renderer.audio_track->release();
  renderer.audio_track = *track;
}

void create_engine(AppState& state, ControlFlow& flow) {
  RendererOptions options;
  options.device_index = state.args.device_index;
  options.allow_mesh_shaders = state.args.allow_mesh_shaders;
  options.allow_raytracing = state.args.allow_raytracing;
  auto renderer = create_renderer(state.window, options);
  if (!renderer) {
    std::printf("Failed to initialize Vulkan: %s\n", renderer.error().chain().c_str());
    std::fflush(stdout);
    // A renderer that cannot be made is a failed run, not a finished one.
    flow.request_exit(1);
    return;
  }
  SDL_ShowWindow(state.window);
  // A file given on the command line takes the place of the config's scene.
  load_first_model(**renderer, state.args.file ? *state.args.file : std::filesystem::path(state.config.demo.scene));
  start_demo_track(**renderer, state.config.demo.track);
  // The engine is stored only after the model and track are set up; if creation failed it stays
  // null and every later case skips its renderer work.
  state.engine = std::move(*renderer);
}

void feed_overlay(Renderer& renderer, const SDL_Event* event) {
  // The shell's own events carry no SDL event, so there is nothing to feed.
  if (!event) return;
  ImGui::SetCurrentContext(renderer.imgui_context);
  ImGui_ImplSDL2_ProcessEvent(event);
}

void give_overlay_delta_time(Renderer& renderer, MonotonicClock::duration delta) {
  ImGui::SetCurrentContext(renderer.imgui_context);
  const float seconds = std::chrono::duration<float>(delta).count();
  // The overlay refuses a frame without time passing.
  ImGui::GetIO().DeltaTime = seconds > 0.0f ? seconds : 1e-6f;
}

}  // namespace

void handle_event(AppState& state, const WindowEvent& event, ControlFlow& flow) {
  // The shell always polls, so there is nothing to request for that here.
  SDL_ShowCursor(SDL_DISABLE);
  if (state.engine) feed_overlay(*state.engine, event.sdl);

  switch (event.kind) {
    case EventKind::NewEvents: {
      const auto now = MonotonicClock::now();
      // On the first NewEvents there is no renderer yet, so no delta is given; last_tick simply
      // takes the current time. From then on, the delta is the time between consecutive NewEvents.
      if (state.engine) give_overlay_delta_time(*state.engine, now - state.last_tick);
      state.previous_tick = state.last_tick;
      state.last_tick = now;
      break;
    }
    case EventKind::Resized:
      if (state.engine) {
        auto resized = resize_renderer(*state.engine, event.width, event.height);
        if (!resized) fatal("Failed to resize Vulkan resources: " + resized.error().chain());
      }
      break;
    case EventKind::CloseRequested:
      flow.request_exit(0);
      break;
    case EventKind::Keyboard: {
      const KeyAction action = keyboard_action(event.key);
      if (action.exit) flow.request_exit(0);
      // Key state is recorded only when keyboard_action asks for it and a renderer exists. Escape
      // can request exit without being recorded.
      if (action.record && state.engine) {
        set_key_state(state.engine->keyboard, event.key, event.pressed ? ElementState::Pressed : ElementState::Released);
      }
      break;
    }
    case EventKind::MouseWheel:
      // The mouse cases change only the orbit fields in AppState and need no renderer.
      apply_mouse_wheel(state.orbit_distance, event.wheel_lines_y);
      break;
    case EventKind::MouseButton:
      apply_mouse_button(state.dragging, event.button, event.pressed);
      break;
    case EventKind::MouseMotion:
      apply_mouse_motion(state.orbit_yaw, state.orbit_pitch, state.dragging, event.dx, event.dy);
      break;
    case EventKind::Resumed:
      // The guard keeps a second Resumed from making a second renderer.
      if (!state.engine) create_engine(state, flow);
      break;
    case EventKind::LoopDestroyed:
      if (state.engine) {
        destroy_renderer(*state.engine);
        release_renderer(*state.engine);
        // Resetting after teardown leaves state.engine null, so no later event reaches a destroyed
        // renderer.
        state.engine.reset();
      }
      break;
    case EventKind::MainEventsCleared:
      if (state.engine) run_frame(state, flow);
      break;
    case EventKind::Other:
      break;
  }
}
