/*
 * Starts the player. It tunes the allocator, reads and parses demo.toml and builds its linear
 * camera_fade spline. It then starts SDL's video and event subsystems, opens a hidden, borderless,
 * desktop-fullscreen window and hands the state to run_event_loop with handle_event as its
 * callback. An error before the window exists prints one line and returns 1; an SDL failure stops
 * the program through fatal.
 */
#include "common/fatal.hpp"
#include "common/result.hpp"
#include "main/app_state.hpp"
#include "main/cli_args.hpp"
#include "main/demo_file.hpp"
#include "main/event_loop.hpp"
#include "main/handle_event.hpp"
#include "main/memory_tuning.hpp"

#include <SDL.h>

#include <string>

namespace {

// Everything that can fail before the window exists.
Result<AppState> start_up(int argc, char** argv) {
  AppState state;
  state.args = parse_cli_args(argc, argv);

  auto text = read_demo_file("demo.toml");
  if (!text) return std::move(text).error();
  auto config = parse_config(*text);
  if (!config) return std::move(config).error();
  auto fade = build_channel_spline(*config, "camera_fade", KeyInterpolation::Linear);
  if (!fade) return std::move(fade).error();

  // Moved in only after every step has succeeded; on an error the state is dropped along with its
  // parsed arguments.
  state.config = std::move(*config);
  state.camera_fade = std::move(*fade);
  return state;
}

SDL_Window* create_window(const Demo& demo) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) fatal(std::string("Failed to create the event loop: ") + SDL_GetError());
  const std::string title = window_title(demo);
  SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1280, 720,
                                        SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP |
                                            SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) fatal(std::string("Failed to create the window: ") + SDL_GetError());
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  keep_freed_memory();
  auto started = start_up(argc, argv);
  if (!started) {
    print_error_line("Error: " + started.error().chain());
    return 1;
  }
  AppState& state = *started;
  state.window = create_window(state.config.demo);
  // The start time and both tick times come from one reading, so they begin equal.
  state.start_time = MonotonicClock::now();
  state.last_tick = state.start_time;
  state.previous_tick = state.start_time;
  run_event_loop(state, handle_event);
}
