/*
 * Handles window size changes. resize_renderer filters out zero and unchanged sizes through
 * resize_needed and otherwise calls recreate_swapchain. recreate_swapchain waits for the device
 * and builds a new swapchain from the old one. It then checks that the image count is unchanged
 * and rebuilds the depth buffers for the new extent.
 */
#include "common/fatal.hpp"
#include "renderer/depth_buffers.hpp"
#include "renderer/renderer.hpp"
#include "renderer/vk_check.hpp"

#include <iostream>

bool resize_needed(VkExtent2D current, uint32_t width, uint32_t height) {
  // Example with a current extent of 1280x720: 0x720 gives false, 1280x720 gives false and
  // 1920x1080 gives true.
  if (width == 0 || height == 0) return false;
  return width != current.width || height != current.height;
}

Result<void> resize_renderer(Renderer& renderer, uint32_t width, uint32_t height) {
  if (!resize_needed(renderer.swapchain.extent, width, height)) return {};
  return recreate_swapchain(renderer, width, height);
}

Result<void> recreate_swapchain(Renderer& renderer, uint32_t width, uint32_t height) {
  std::cout << "Resize " << width << "x" << height << std::endl;

  // The device must be idle because frames in flight may still use the swapchain images and the
  // depth buffers replaced below.
  const VkResult idle = renderer.device.vkDeviceWaitIdle(renderer.device.handle);
  if (idle != VK_SUCCESS) fatal("Failed to wait for the device to be idle: " + vk_result_name(idle));

  SwapchainState& swapchain = renderer.swapchain;
  auto created = create_swapchain(swapchain.swapchain_fns, renderer.device, renderer.physical_device,
                                  renderer.surface_fns, renderer.surface,
                                  OldSwapchain{swapchain.swapchain, &swapchain.image_views}, width, height,
                                  renderer.debug_names);
  // On failure the renderer keeps its current swapchain state, since that state is only replaced
  // after success.
  if (!created) return created.error();
  // Frame slots, fences, command buffers and constant-buffer slots were sized
  // for the first image count; a swapchain of another size would index past them.
  if (created->images.size() != renderer.frame_fences.size()) {
    fatal("The resized swapchain has " + std::to_string(created->images.size()) + " images instead of " +
          std::to_string(renderer.frame_fences.size()));
  }
  // This move replaces the whole state, views and extent included. The depth buffers created next
  // are sized from the new extent.
  swapchain = std::move(*created);

  // The old depth images are destroyed only once a new swapchain exists.
  destroy_sized_images(renderer);
  if (!renderer.allocator) fatal("Resized after the GPU allocator was dropped");
  auto depth_images = create_depth_buffers(swapchain, renderer.device, *renderer.allocator);
  if (!depth_images) return depth_images.error();
  renderer.depth_images = std::move(*depth_images);
  return {};
}
