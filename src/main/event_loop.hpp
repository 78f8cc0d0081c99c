#pragma once

#include <cstdint>
#include <optional>

union SDL_Event;
struct AppState;

// The window shell's events, in the order the loop delivers them: NewEvents
// starts every batch, Resumed comes once after the first NewEvents,
// MainEventsCleared ends every batch, LoopDestroyed comes last.
enum class EventKind {
  NewEvents,
  Resumed,
  Resized,
  CloseRequested,
  Keyboard,
  MouseWheel,
  MouseButton,
  MouseMotion,
  MainEventsCleared,
  LoopDestroyed,
  Other,
};

enum class MouseButton : uint8_t { Left, Middle, Right, Other };

struct WindowEvent {
  EventKind kind = EventKind::Other;
  const SDL_Event* sdl = nullptr;  // the raw event, for the overlay glue; null for the shell's own events
  uint32_t width = 0;              // Resized, in pixels
  uint32_t height = 0;
  uint32_t key = 0;                // Keyboard: virtual key code, 0 when the event carries none
  bool pressed = false;            // Keyboard, MouseButton
  MouseButton button = MouseButton::Other;
  float wheel_lines_x = 0.0f;      // MouseWheel
  float wheel_lines_y = 0.0f;
  double dx = 0.0;                 // MouseMotion: raw motion
  double dy = 0.0;
};

// The loop polls continuously; the only decision left to the handler is to end
// it. An exit request, once made, stays.
struct ControlFlow {
  std::optional<int> exit_code;
  void request_exit(int code) {
    if (!exit_code) exit_code = code;
  }
};

using EventHandler = void (*)(AppState&, const WindowEvent&, ControlFlow&);

// Translates one SDL event into the shell's event.
WindowEvent translate_event(const SDL_Event& event, uint32_t window_id);

// Runs until the handler requests exit, then delivers LoopDestroyed and ends
// the process with the requested code.
[[noreturn]] void run_event_loop(AppState& state, EventHandler handler);
