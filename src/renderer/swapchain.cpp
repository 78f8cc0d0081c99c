/*
 * Builds a swapchain for a window surface and a 2D color view for each of its images.
 * create_swapchain_state loads the VK_KHR_swapchain table and makes the first swapchain.
 * create_swapchain handles both first and later swapchains: it queries the surface's formats,
 * capabilities and present modes, and the swapchain_choice helpers pick the settings from those.
 * It then creates the swapchain, retires the old one, lists the images and makes their views. Any
 * failed Vulkan call returns its result code as the error.
 */
#include "renderer/swapchain.hpp"

#include "renderer/swapchain_choice.hpp"
#include "renderer/vk_check.hpp"
#include "renderer/vk_enumerate.hpp"

Result<SwapchainState> create_swapchain_state(const InstanceFunctions& instance, const DeviceFunctions& device,
                                              VkPhysicalDevice physical_device, const SurfaceFunctions& surface_fns,
                                              VkSurfaceKHR surface, uint32_t fallback_width,
                                              uint32_t fallback_height, const DebugNames& debug_names) {
  auto swapchain_fns = load_swapchain_functions(instance, device.handle);
  // The moved-out error converts into the SwapchainState result. The default OldSwapchain below
  // means there is nothing to replace.
  if (!swapchain_fns) return std::move(swapchain_fns).error();
  return create_swapchain(*swapchain_fns, device, physical_device, surface_fns, surface, OldSwapchain{},
                          fallback_width, fallback_height, debug_names);
}

Result<SwapchainState> create_swapchain(const SwapchainFunctions& swapchain_fns, const DeviceFunctions& device,
                                        VkPhysicalDevice physical_device, const SurfaceFunctions& surface_fns,
                                        VkSurfaceKHR surface, const OldSwapchain& old_swapchain,
                                        uint32_t fallback_width, uint32_t fallback_height,
                                        const DebugNames& debug_names) {
  auto formats = vk_enumerate<VkSurfaceFormatKHR>(surface_fns.vkGetPhysicalDeviceSurfaceFormatsKHR,
                                                  physical_device, surface);
  if (!formats) return std::move(formats).error();
  // choose_surface_format reads front() on its fallback path, so an empty list must be stopped
  // here.
  if (formats->empty()) return Error("The window surface offers no image format");
  const VkSurfaceFormatKHR surface_format = choose_surface_format(*formats);

  VkSurfaceCapabilitiesKHR capabilities{};
  VK_CHECK(surface_fns.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical_device, surface, &capabilities));

  auto present_modes = vk_enumerate<VkPresentModeKHR>(surface_fns.vkGetPhysicalDeviceSurfacePresentModesKHR,
                                                      physical_device, surface);
  if (!present_modes) return std::move(present_modes).error();

  SwapchainState state;
  state.swapchain_fns = swapchain_fns;
  state.format = surface_format.format;
  state.extent = choose_extent(capabilities, fallback_width, fallback_height);

  VkSwapchainCreateInfoKHR create_info{};
  create_info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
  create_info.surface = surface;
  // For example, minImageCount 2 and maxImageCount 3 ask for 3 images; the driver may still create
  // more than it is asked for.
  create_info.minImageCount = choose_image_count(capabilities);
  create_info.imageFormat = surface_format.format;
  create_info.imageColorSpace = surface_format.colorSpace;
  create_info.imageExtent = state.extent;
  create_info.imageArrayLayers = 1;
  // Storage usage lets shaders write the images directly, as well as render to them as color
  // attachments.
  create_info.imageUsage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  create_info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  create_info.preTransform = choose_pre_transform(capabilities);
  create_info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  create_info.presentMode = choose_present_mode(*present_modes);
  create_info.clipped = VK_TRUE;
  // This is VK_NULL_HANDLE on the first creation; otherwise the old swapchain is still alive here,
  // as it must be while it is named.
  create_info.oldSwapchain = old_swapchain.swapchain;
  VK_CHECK(swapchain_fns.vkCreateSwapchainKHR(device.handle, &create_info, nullptr, &state.swapchain));
  set_debug_name(debug_names, state.swapchain, "Swapchain");

  // This is reached only after the new swapchain exists, so a failed creation leaves the old
  // swapchain and its views untouched for the caller. A null view list destroys just the
  // swapchain.
  if (old_swapchain.swapchain != VK_NULL_HANDLE) {
    if (old_swapchain.image_views) {
      for (VkImageView view : *old_swapchain.image_views) device.vkDestroyImageView(device.handle, view, nullptr);
    }
    swapchain_fns.vkDestroySwapchainKHR(device.handle, old_swapchain.swapchain, nullptr);
  }

  // The images belong to the swapchain and are freed with it; only the views below need their own
  // destroy calls.
  auto images = vk_enumerate<VkImage>(swapchain_fns.vkGetSwapchainImagesKHR, device.handle, state.swapchain);
  if (!images) return std::move(images).error();
  state.images = std::move(*images);

  for (VkImage image : state.images) {
    set_debug_name(debug_names, image, "Swapchain Image");
    VkImageViewCreateInfo view_info{};
    view_info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view_info.image = image;
    view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view_info.format = surface_format.format;
    view_info.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                            VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};
    // Color aspect; mip level 0 with one level; array layer 0 with one layer.
    view_info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageView view = VK_NULL_HANDLE;
    VK_CHECK(device.vkCreateImageView(device.handle, &view_info, nullptr, &view));
    set_debug_name(debug_names, view, "Swapchain Image View");
    // Views are pushed in image order, so an index into images also picks its view.
    state.image_views.push_back(view);
  }
  return state;
}
