#include "main/handle_event.hpp"

#include "main/app_state.hpp"

#include <SDL.h>

void handle_event(AppState& state, const WindowEvent& event, ControlFlow& flow) {
  SDL_ShowCursor(SDL_DISABLE);

  switch (event.kind) {
    case EventKind::NewEvents:
      state.previous_tick = state.last_tick;
      state.last_tick = MonotonicClock::now();
      break;
    case EventKind::CloseRequested:
      flow.request_exit(0);
      break;
    case EventKind::Keyboard:
      if (event.key == 0) break;
      if (event.key == SDLK_ESCAPE) flow.request_exit(0);
      break;
    default:
      break;
  }
}
