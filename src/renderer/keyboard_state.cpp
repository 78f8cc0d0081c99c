/*
 * set_key_state inserts or overwrites one key in current; roll_keyboard_state copies all of
 * current into previous.
 */
#include "renderer/keyboard_state.hpp"

KeyboardState new_keyboard_state() { return KeyboardState{}; }

void set_key_state(KeyboardState& keyboard, uint32_t key, ElementState state) { keyboard.current[key] = state; }

void roll_keyboard_state(KeyboardState& keyboard) { keyboard.previous = keyboard.current; }
