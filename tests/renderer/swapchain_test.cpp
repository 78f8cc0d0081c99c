/*
 * Drives create_swapchain against fake Vulkan commands that answer from a FakeSurface and log what
 * they are asked, then checks the create info it built, the image views it made and the order in
 * which an old swapchain is retired. The fakes are plain function pointers with no user data, so
 * they reach the fixture's FakeSurface through the global g_surface. SetUp points g_surface at the
 * fixture and TearDown clears it, so every fake needs SetUp to have run. Swapchain and view
 * creation share one handle counter, so each object created gets a distinct handle.
 */
#include "renderer/swapchain.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A surface and device whose commands answer from fixed lists and record what
// they were asked to do.
struct FakeSurface {
  std::vector<VkSurfaceFormatKHR> formats;
  VkSurfaceCapabilitiesKHR capabilities{};
  std::vector<VkPresentModeKHR> present_modes;
  // Number of images fake_images reports; the first test expects three images and three views from
  // it.
  uint32_t image_count = 3;
  // Result fake_create_swapchain returns; any value other than VK_SUCCESS makes it fail after
  // logging, which the failure test relies on.
  VkResult create_result = VK_SUCCESS;

  // Ordered record of create and destroy calls. Destroy entries carry the handle in decimal, so a
  // handle made from 99 logs as "destroy swapchain 99".
  std::vector<std::string> log;
  // Last create info passed in, kept even when creation fails.
  VkSwapchainCreateInfoKHR create_info{};
  std::vector<VkImageViewCreateInfo> view_infos;
  // Next handle to hand out; both swapchain and view creation take it and increment it.
  uint64_t next_handle = 0x1000;
};
FakeSurface* g_surface = nullptr;

// Answers the two-call list query. With no output array it only reports the size. With one it
// copies at most *count items, leaves *count as the caller set it and returns VK_SUCCESS. For
// example, two formats with *count 1 copy only the first.
template <class T>
VkResult fill(const std::vector<T>& items, uint32_t* count, T* out) {
  if (!out) {
    *count = static_cast<uint32_t>(items.size());
    return VK_SUCCESS;
  }
  for (uint32_t i = 0; i < *count && i < items.size(); ++i) out[i] = items[i];
  return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL fake_formats(VkPhysicalDevice, VkSurfaceKHR, uint32_t* count,
                                            VkSurfaceFormatKHR* formats) {
  return fill(g_surface->formats, count, formats);
}

VKAPI_ATTR VkResult VKAPI_CALL fake_capabilities(VkPhysicalDevice, VkSurfaceKHR,
                                                 VkSurfaceCapabilitiesKHR* capabilities) {
  *capabilities = g_surface->capabilities;
  return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL fake_present_modes(VkPhysicalDevice, VkSurfaceKHR, uint32_t* count,
                                                  VkPresentModeKHR* modes) {
  return fill(g_surface->present_modes, count, modes);
}

VKAPI_ATTR VkResult VKAPI_CALL fake_create_swapchain(VkDevice, const VkSwapchainCreateInfoKHR* info,
                                                     const VkAllocationCallbacks*, VkSwapchainKHR* swapchain) {
  g_surface->log.push_back("create swapchain");
  // Recorded before the result check, so a failing creation still shows what it was asked for.
  g_surface->create_info = *info;
  if (g_surface->create_result != VK_SUCCESS) return g_surface->create_result;
  *swapchain = reinterpret_cast<VkSwapchainKHR>(g_surface->next_handle++);
  return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL fake_destroy_swapchain(VkDevice, VkSwapchainKHR swapchain, const VkAllocationCallbacks*) {
  g_surface->log.push_back("destroy swapchain " + std::to_string(reinterpret_cast<uint64_t>(swapchain)));
}

VKAPI_ATTR VkResult VKAPI_CALL fake_images(VkDevice, VkSwapchainKHR, uint32_t* count, VkImage* images) {
  std::vector<VkImage> list;
  // Builds the same list on every call from a fixed base plus the index, so the count call and the
  // fill call agree and the images are distinct.
  for (uint32_t i = 0; i < g_surface->image_count; ++i) list.push_back(reinterpret_cast<VkImage>(uint64_t{0x500} + i));
  return fill(list, count, images);
}

VKAPI_ATTR VkResult VKAPI_CALL fake_create_view(VkDevice, const VkImageViewCreateInfo* info,
                                                const VkAllocationCallbacks*, VkImageView* view) {
  g_surface->view_infos.push_back(*info);
  *view = reinterpret_cast<VkImageView>(g_surface->next_handle++);
  g_surface->log.push_back("create view");
  return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL fake_destroy_view(VkDevice, VkImageView view, const VkAllocationCallbacks*) {
  g_surface->log.push_back("destroy view " + std::to_string(reinterpret_cast<uint64_t>(view)));
}

class Swapchain : public ::testing::Test {
 protected:
  void SetUp() override {
    g_surface = &surface_;
    // SRGB is listed first, yet the first test expects UNORM to be chosen, so the choice is not
    // simply the first format offered.
    surface_.formats = {{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
                        {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
    surface_.capabilities.minImageCount = 2;
    surface_.capabilities.maxImageCount = 8;
    // In Vulkan, both dimensions at 0xFFFFFFFF mean the surface's size follows the swapchain, so
    // the requested width and height are used. The second test replaces this with a real size.
    surface_.capabilities.currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
    surface_.capabilities.supportedTransforms = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    surface_.capabilities.currentTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    // FIFO and IMMEDIATE are both offered; the tests expect FIFO.
    surface_.present_modes = {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR};

    // The device and surface handles are arbitrary non-null values. The fakes ignore their device
    // and surface arguments, and the surface handle only has to come back in the create info.
    device_.handle = reinterpret_cast<VkDevice>(uintptr_t{0x42});
    device_.vkCreateImageView = fake_create_view;
    device_.vkDestroyImageView = fake_destroy_view;
    surface_fns_.vkGetPhysicalDeviceSurfaceFormatsKHR = fake_formats;
    surface_fns_.vkGetPhysicalDeviceSurfaceCapabilitiesKHR = fake_capabilities;
    surface_fns_.vkGetPhysicalDeviceSurfacePresentModesKHR = fake_present_modes;
    swapchain_fns_.vkCreateSwapchainKHR = fake_create_swapchain;
    swapchain_fns_.vkDestroySwapchainKHR = fake_destroy_swapchain;
    swapchain_fns_.vkGetSwapchainImagesKHR = fake_images;
  }
  // Clears the global so a pointer to this fixture's surface does not outlive the test.
  void TearDown() override { g_surface = nullptr; }

  // Calls create_swapchain with the fixture's function tables, a null handle as its third argument
  // and empty debug names; only the old swapchain and the fallback size vary.
  Result<SwapchainState> create(const OldSwapchain& old, uint32_t width, uint32_t height) {
    return create_swapchain(swapchain_fns_, device_, VK_NULL_HANDLE, surface_fns_, surface_handle_, old, width, height,
                            DebugNames{});
  }

  FakeSurface surface_;
  DeviceFunctions device_;
  SurfaceFunctions surface_fns_;
  SwapchainFunctions swapchain_fns_;
  VkSurfaceKHR surface_handle_ = reinterpret_cast<VkSurfaceKHR>(uintptr_t{0x77});
};

TEST_F(Swapchain, CreatesTheChosenSwapchainAndOneColourViewPerImage) {
  auto parts = create(OldSwapchain{}, 1920, 1080);
  ASSERT_TRUE(parts) << parts.error().chain();

  const VkSwapchainCreateInfoKHR& info = surface_.create_info;
  EXPECT_EQ(info.surface, surface_handle_);
  // Three, with the surface allowing between 2 and 8 images.
  EXPECT_EQ(info.minImageCount, 3u);
  EXPECT_EQ(info.imageFormat, VK_FORMAT_B8G8R8A8_UNORM);
  EXPECT_EQ(info.imageColorSpace, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
  EXPECT_EQ(info.imageExtent.width, 1920u);
  EXPECT_EQ(info.imageExtent.height, 1080u);
  EXPECT_EQ(info.imageArrayLayers, 1u);
  EXPECT_EQ(info.imageUsage, 0x18u);  // storage (post-processing) and colour attachment
  EXPECT_EQ(info.imageSharingMode, VK_SHARING_MODE_EXCLUSIVE);
  EXPECT_EQ(info.queueFamilyIndexCount, 0u);
  EXPECT_EQ(info.preTransform, VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR);
  EXPECT_EQ(info.compositeAlpha, VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR);
  EXPECT_EQ(info.presentMode, VK_PRESENT_MODE_FIFO_KHR);
  EXPECT_EQ(info.clipped, VK_TRUE);
  EXPECT_EQ(info.oldSwapchain, VK_NULL_HANDLE);

  EXPECT_EQ(parts->format, VK_FORMAT_B8G8R8A8_UNORM);
  EXPECT_EQ(parts->extent.width, 1920u);
  EXPECT_EQ(parts->images.size(), 3u);
  ASSERT_EQ(parts->image_views.size(), 3u);
  ASSERT_EQ(surface_.view_infos.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const VkImageViewCreateInfo& view = surface_.view_infos[i];
    EXPECT_EQ(view.image, parts->images[i]);
    EXPECT_EQ(view.viewType, VK_IMAGE_VIEW_TYPE_2D);
    EXPECT_EQ(view.format, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(view.components.r, VK_COMPONENT_SWIZZLE_IDENTITY);
    EXPECT_EQ(view.subresourceRange.aspectMask, VK_IMAGE_ASPECT_COLOR_BIT);
    EXPECT_EQ(view.subresourceRange.levelCount, 1u);
    EXPECT_EQ(view.subresourceRange.layerCount, 1u);
  }
}

TEST_F(Swapchain, AnOldSwapchainGoesWithItsViewsOnceTheNewOneExists) {
  surface_.capabilities.currentExtent = {800, 500};
  // Old views 11 and 12 and old swapchain 99 are fake handles that show up in the log as those
  // decimals.
  const std::vector<VkImageView> old_views = {reinterpret_cast<VkImageView>(uintptr_t{11}),
                                              reinterpret_cast<VkImageView>(uintptr_t{12})};
  const auto old_handle = reinterpret_cast<VkSwapchainKHR>(uintptr_t{99});
  auto parts = create(OldSwapchain{old_handle, &old_views}, 640, 480);
  ASSERT_TRUE(parts) << parts.error().chain();
  EXPECT_EQ(surface_.create_info.oldSwapchain, old_handle);
  EXPECT_EQ(parts->extent.width, 800u);  // the surface's size wins over the fallback
  EXPECT_EQ(parts->extent.height, 500u);
  // The old views and the old swapchain are destroyed only after the new swapchain is created, and
  // before any new view is made.
  EXPECT_EQ(surface_.log, (std::vector<std::string>{"create swapchain", "destroy view 11", "destroy view 12",
                                                    "destroy swapchain 99", "create view", "create view",
                                                    "create view"}));
}

TEST_F(Swapchain, AFailedCreationLeavesTheOldSwapchainAlone) {
  surface_.create_result = VK_ERROR_OUT_OF_DATE_KHR;
  const std::vector<VkImageView> old_views = {reinterpret_cast<VkImageView>(uintptr_t{11})};
  auto parts = create(OldSwapchain{reinterpret_cast<VkSwapchainKHR>(uintptr_t{99}), &old_views}, 640, 480);
  ASSERT_FALSE(parts);
  // The error message is the name of the VkResult the create call returned.
  EXPECT_EQ(parts.error().message, "VK_ERROR_OUT_OF_DATE_KHR");
  // Failure stops right after the create call: the old views and swapchain are not destroyed and
  // no views are made.
  EXPECT_EQ(surface_.log, std::vector<std::string>{"create swapchain"});
}

}  // namespace
