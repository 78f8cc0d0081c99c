#pragma once

#include "common/result.hpp"
#include "renderer/vulkan_functions.hpp"

#include <cstdint>

struct Renderer;

// Renders the overlay's current frame into draw data and records it over the
// finished picture, into the frame's command buffer, right after the barrier
// that hands the swapchain image to presentation. The image goes to
// colour-attachment layout for the overlay pass and back to PRESENT_SRC_KHR.
// Vertices are written into the frame slot from `draw_cursor` on; returns the
// cursor after them. Error: the overlay's data does not fit the slot.
// Expects `texture_set` bound at the graphics bind point with `pipeline_layout`.
Result<uint32_t> record_overlay(Renderer& renderer, VkCommandBuffer command_buffer, uint32_t frame_slot,
                                uint32_t image_index, uint32_t draw_cursor);
