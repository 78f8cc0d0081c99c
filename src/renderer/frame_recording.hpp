#pragma once

#include "renderer/draw_data.hpp"
#include "renderer/vulkan_functions.hpp"
#include "scene/scene_update.hpp"

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <optional>

struct Renderer;

// Queue 0 of family 0: every submission and presentation goes there.
VkQueue frame_queue(const Renderer& renderer);

// The frame slot's part of the mapped constant buffer.
SlotWriter frame_slot_writer(Renderer& renderer, uint32_t frame_slot);

// Waits for the slot's fence, resets it and acquires the next swapchain image
// with the fence to signal. Empty when the swapchain is out of date or its
// surface was lost: the fence is then signalled again by an empty submission,
// so that the slot stays usable, and the caller recreates the swapchain and
// skips the frame. Other failures stop the program.
std::optional<uint32_t> acquire_frame_image(Renderer& renderer, VkQueue queue, uint32_t frame_slot);

// Points the slot's storage image at the acquired image, begins the slot's
// command buffer and records the scene pass (clear, then the draws of the
// indexed or mesh-shader path, none with ray tracing on), the post-processing
// pass and the barrier to presentation. Draw data goes into the slot from its
// cursor on. The command buffer is left open.
void record_frame(Renderer& renderer, uint32_t frame_slot, uint32_t image_index, const FrameLists& lists,
                  const glm::mat4& view_projection, SlotWriter& slot);

// Ends the command buffer, waits for the image (the slot's fence), submits
// with the image's present semaphore and the slot's fence, and presents.
// False when presentation found the swapchain out of date or its surface lost;
// other failures stop the program.
bool submit_and_present(Renderer& renderer, VkQueue queue, uint32_t frame_slot, uint32_t image_index);
