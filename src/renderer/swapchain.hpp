#pragma once

#include "common/result.hpp"
#include "renderer/debug_names.hpp"
#include "renderer/vulkan_functions.hpp"

#include <cstdint>
#include <vector>

struct SwapchainState {
  SwapchainFunctions swapchain_fns;
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  VkExtent2D extent{};
  std::vector<VkImage> images;  // owned by the swapchain
  std::vector<VkImageView> image_views;
  VkFormat format = VK_FORMAT_UNDEFINED;
};

struct OldSwapchain {
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  const std::vector<VkImageView>* image_views = nullptr;
};

// Loads the VK_KHR_swapchain table and creates the first swapchain.
Result<SwapchainState> create_swapchain_state(const InstanceFunctions& instance, const DeviceFunctions& device,
                                              VkPhysicalDevice physical_device, const SurfaceFunctions& surface_fns,
                                              VkSurfaceKHR surface, uint32_t fallback_width,
                                              uint32_t fallback_height, const DebugNames& debug_names);

// Creates a swapchain for the surface, kept with the table it was made with;
// with an old swapchain, its views and the old swapchain are destroyed once the
// new one exists.
Result<SwapchainState> create_swapchain(const SwapchainFunctions& swapchain_fns, const DeviceFunctions& device,
                                        VkPhysicalDevice physical_device, const SurfaceFunctions& surface_fns,
                                        VkSurfaceKHR surface, const OldSwapchain& old_swapchain,
                                        uint32_t fallback_width, uint32_t fallback_height,
                                        const DebugNames& debug_names);
