/*
 * Pure helpers that pick swapchain settings from surface query results, each trying preferred
 * values in order before a fallback.
 */
#include "renderer/swapchain_choice.hpp"

#include <algorithm>

VkSurfaceFormatKHR choose_surface_format(std::span<const VkSurfaceFormatKHR> formats) {
  if (formats.size() == 1 && formats[0].format == VK_FORMAT_UNDEFINED) {
    return {VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
  }
  // The outer loop runs over the wanted formats, so R8G8B8A8 wins even when B8G8R8A8 is listed
  // first. The entry returned keeps the surface's own color space.
  for (VkFormat wanted : {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM}) {
    for (const VkSurfaceFormatKHR& format : formats) {
      if (format.format == wanted) return format;
    }
  }
  return formats.front();
}

uint32_t choose_image_count(const VkSurfaceCapabilitiesKHR& capabilities) {
  uint32_t count = capabilities.minImageCount + 1;
  // A maxImageCount of 0 means no upper limit. With min 2 and max 2, the count 3 is cut back to 2.
  if (capabilities.maxImageCount != 0 && count > capabilities.maxImageCount) count = capabilities.maxImageCount;
  return count;
}

VkSurfaceTransformFlagBitsKHR choose_pre_transform(const VkSurfaceCapabilitiesKHR& capabilities) {
  if (capabilities.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR) {
    return VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
  }
  return capabilities.currentTransform;
}

VkExtent2D choose_extent(const VkSurfaceCapabilitiesKHR& capabilities, uint32_t fallback_width,
                         uint32_t fallback_height) {
  if (capabilities.currentExtent.width == 0xFFFFFFFFu) return {fallback_width, fallback_height};
  return capabilities.currentExtent;
}

VkPresentModeKHR choose_present_mode(std::span<const VkPresentModeKHR> modes) {
  for (VkPresentModeKHR wanted : {VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_RELAXED_KHR}) {
    if (std::find(modes.begin(), modes.end(), wanted) != modes.end()) return wanted;
  }
  // FIFO needs no search, because every Vulkan surface must support it.
  return VK_PRESENT_MODE_FIFO_KHR;
}
