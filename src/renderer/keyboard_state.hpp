#pragma once

#include <cstdint>
#include <unordered_map>

enum class ElementState : uint8_t { Released = 0, Pressed = 1 };

// The latest state reported for each key (by the window shell's key code), and
// a copy of it taken at the end of the latest frame.
struct KeyboardState {
  std::unordered_map<uint32_t, ElementState> current;
  std::unordered_map<uint32_t, ElementState> previous;
};

KeyboardState new_keyboard_state();
void set_key_state(KeyboardState& keyboard, uint32_t key, ElementState state);
// Called once per frame, after presentation.
void roll_keyboard_state(KeyboardState& keyboard);
