#pragma once

#include "renderer/draw_data.hpp"

#include <cstdint>

struct Renderer;

// Renders the overlay's current frame into draw data and records it over the
// finished picture into the slot's command buffer, which the frame has left
// open with the swapchain image in PRESENT_SRC_KHR: the image goes to
// colour-attachment layout for the overlay pass and back. The vertices go into
// the frame slot from its cursor on, which moves past them. Overlay data that
// does not fit the slot stops the program.
void record_overlay(Renderer& renderer, uint32_t frame_slot, uint32_t image_index, SlotWriter& slot);
