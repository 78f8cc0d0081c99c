#pragma once

#include "renderer/vulkan_functions.hpp"

#include <cstdint>
#include <span>

// R8G8B8A8_UNORM, else B8G8R8A8_UNORM, else the first entry; a list of one
// UNDEFINED entry (no preference) gives R8G8B8A8_UNORM with SRGB_NONLINEAR.
// The list must not be empty.
VkSurfaceFormatKHR choose_surface_format(std::span<const VkSurfaceFormatKHR> formats);

// minImageCount + 1, capped by maxImageCount when that is not 0.
uint32_t choose_image_count(const VkSurfaceCapabilitiesKHR& capabilities);

// IDENTITY when supported, else the current transform.
VkSurfaceTransformFlagBitsKHR choose_pre_transform(const VkSurfaceCapabilitiesKHR& capabilities);

// The current extent, or the fallback size unchanged when the surface leaves
// the size to the swapchain (current width 0xFFFFFFFF).
VkExtent2D choose_extent(const VkSurfaceCapabilitiesKHR& capabilities, uint32_t fallback_width,
                         uint32_t fallback_height);

// MAILBOX, else FIFO_RELAXED, else FIFO.
VkPresentModeKHR choose_present_mode(std::span<const VkPresentModeKHR> modes);
