#pragma once

#include "main/event_loop.hpp"

#include <cstdint>

// The window shell's key code of Escape.
constexpr uint32_t kEscapeKey = 27;

// A wheel line away from the user brings the orbit camera 0.1 closer; only the
// vertical line delta counts. No clamp: the distance may reach 0 and go below.
void apply_mouse_wheel(float& orbit_distance, float lines_y);

// The left button starts and ends a drag; other buttons change nothing.
void apply_mouse_button(bool& dragging, MouseButton button, bool pressed);

// While dragging, raw motion turns the orbit camera by 1/400 radian per unit.
void apply_mouse_motion(float& orbit_yaw, float& orbit_pitch, bool dragging, double dx, double dy);

struct KeyAction {
  bool exit = false;    // Escape: end the loop
  bool record = false;  // store the key's state in the keyboard record
};

// Keys without a code are ignored; Escape both ends the loop and is recorded.
KeyAction keyboard_action(uint32_t key);
