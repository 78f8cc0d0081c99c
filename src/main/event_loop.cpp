/*
 * Drives the program from SDL. translate_event turns each SDL event into a WindowEvent, and
 * run_event_loop polls continuously, handing each translated event and the shell's own events to
 * one handler along with a shared ControlFlow. Each batch opens with NewEvents and closes with
 * MainEventsCleared. Once an exit has been requested, the loop delivers LoopDestroyed, destroys
 * the window, shuts SDL down and ends the process.
 */
#include "main/event_loop.hpp"

#include "main/app_state.hpp"

#include <SDL.h>

#include <cstdlib>

namespace {

MouseButton mouse_button(uint8_t sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return MouseButton::Left;
    case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
    case SDL_BUTTON_RIGHT: return MouseButton::Right;
    default: return MouseButton::Other;
  }
}

}  // namespace

WindowEvent translate_event(const SDL_Event& event, uint32_t window_id) {
  WindowEvent out;
  // Points at the caller's event, so it is valid only while the handler runs for that event.
  out.sdl = &event;
  switch (event.type) {
    case SDL_QUIT:
      out.kind = EventKind::CloseRequested;
      break;
    case SDL_WINDOWEVENT:
      // Window events for any other window stay Other.
      if (event.window.windowID != window_id) break;
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        out.kind = EventKind::CloseRequested;
      } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        out.kind = EventKind::Resized;
        int width = 0, height = 0;
        SDL_Window* window = SDL_GetWindowFromID(window_id);
        // Prefers the size in pixels, which can differ from the event's size on scaled displays.
        // It falls back to data1 and data2 when the window cannot be found or reports no size.
        if (window) SDL_GetWindowSizeInPixels(window, &width, &height);
        out.width = uint32_t(width > 0 ? width : event.window.data1);
        out.height = uint32_t(height > 0 ? height : event.window.data2);
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out.kind = EventKind::Keyboard;
      // SDLK_UNKNOWN becomes 0, the value WindowEvent uses for no key.
      out.key = event.key.keysym.sym == SDLK_UNKNOWN ? 0 : uint32_t(event.key.keysym.sym);
      out.pressed = event.type == SDL_KEYDOWN;
      break;
    case SDL_MOUSEWHEEL: {
      out.kind = EventKind::MouseWheel;
      // A flipped wheel reports inverted deltas; the sign turns them back to the usual direction.
      const float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      out.wheel_lines_x = sign * event.wheel.preciseX;
      out.wheel_lines_y = sign * event.wheel.preciseY;
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      out.kind = EventKind::MouseButton;
      out.button = mouse_button(event.button.button);
      out.pressed = event.type == SDL_MOUSEBUTTONDOWN;
      break;
    case SDL_MOUSEMOTION:
      out.kind = EventKind::MouseMotion;
      out.dx = double(event.motion.xrel);
      out.dy = double(event.motion.yrel);
      break;
    default:
      break;
  }
  return out;
}

void run_event_loop(AppState& state, EventHandler handler) {
  ControlFlow flow;
  const uint32_t window_id = SDL_GetWindowID(state.window);
  auto emit = [&](EventKind kind) {
    WindowEvent event;
    event.kind = kind;
    handler(state, event, flow);
  };

  emit(EventKind::NewEvents);
  emit(EventKind::Resumed);
  for (;;) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handler(state, translate_event(event, window_id), flow);
    emit(EventKind::MainEventsCleared);
    // The check comes only after MainEventsCleared, so a request made during a batch still lets
    // that batch's frame run.
    if (flow.exit_code) break;
    emit(EventKind::NewEvents);
  }
  emit(EventKind::LoopDestroyed);

  SDL_DestroyWindow(state.window);
  SDL_Quit();
  // exit_code is always set here, because the loop breaks only once it holds a value.
  std::exit(*flow.exit_code);
}
