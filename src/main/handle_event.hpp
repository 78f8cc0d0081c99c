#pragma once

#include "main/event_loop.hpp"

// The event loop's only callback.
void handle_event(AppState& state, const WindowEvent& event, ControlFlow& flow);
