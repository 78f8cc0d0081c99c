/*
 * Turns mouse and keyboard input into changes of the orbit camera's distance, yaw and pitch, the
 * drag flag and a key action.
 */
#include "main/input.hpp"

// A lines_y of 1 subtracts 0.1; -3 adds 0.3.
void apply_mouse_wheel(float& orbit_distance, float lines_y) { orbit_distance += lines_y / -10.0f; }

void apply_mouse_button(bool& dragging, MouseButton button, bool pressed) {
  if (button == MouseButton::Left) dragging = pressed;
}

void apply_mouse_motion(float& orbit_yaw, float& orbit_pitch, bool dragging, double dx, double dy) {
  if (!dragging) return;
  orbit_yaw += static_cast<float>(dx) / 400.0f;
  orbit_pitch += static_cast<float>(dy) / 400.0f;
}

KeyAction keyboard_action(uint32_t key) {
  if (key == 0) return {};
  return KeyAction{key == kEscapeKey, true};
}
