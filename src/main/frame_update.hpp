#pragma once

#include "main/event_loop.hpp"
#include "renderer/frame_constants.hpp"
#include "frame_data.h"

#include <glm/mat4x4.hpp>

struct AppState;
struct Renderer;

// The music position in seconds; 0 without a track. A failed query stops the program.
float read_music_time(const Renderer& renderer);

struct PreparedFrame {
  FrameConstants constants;
  glm::mat4 view_projection;
};

// The CPU half of a frame once its image is acquired: the animated nodes, the
// instance and draw lists (in the renderer's frame lists), the shot camera or
// the orbit camera, and the constant block. No GPU call.
PreparedFrame prepare_frame(const AppState& state, Renderer& renderer, float music_time);

// One frame on a drained event queue: music time (a time past the demo's end
// requests exit, after this frame), slot, acquisition, the frame's lists and
// constants with the overlay built in between, recording (the overlay drawn
// last), submission and presentation, then what the overlay chose. A swapchain found out of
// date is recreated for the window's size; at acquisition the frame is then skipped.
void run_frame(AppState& state, ControlFlow& flow);
