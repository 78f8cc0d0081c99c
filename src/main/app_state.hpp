#pragma once

#include "main/cli_args.hpp"
#include "renderer/renderer.hpp"
#include "timeline/config.hpp"
#include "timeline/spline.hpp"

#include <chrono>
#include <cstdint>
#include <memory>

struct SDL_Window;

using MonotonicClock = std::chrono::steady_clock;

// Everything the event loop works on, from start-up to the end of the run.
struct AppState {
  SDL_Window* window = nullptr;
  MonotonicClock::time_point last_tick;
  MonotonicClock::time_point previous_tick;
  MonotonicClock::time_point start_time;
  Config config;
  Spline camera_fade;
  std::unique_ptr<Renderer> engine;  // created on the first resume
  CliArgs args;
  float orbit_distance = 5.0f;
  float orbit_yaw = 0.0f;
  float orbit_pitch = 0.0f;
  uint32_t frame_counter = 0;
  bool dragging = false;
};
