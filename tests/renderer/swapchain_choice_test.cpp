/*
 * Tests the pure helpers that pick swapchain settings from what a surface reports: surface format,
 * image count, present mode, extent and pre-transform. Each table pairs inputs with the single
 * choice expected, so the preference order and fallbacks are spelled out case by case.
 */
#include "renderer/swapchain_choice.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ChooseSurfaceFormat, PrefersRgbaThenBgraThenTheFirstEntry) {
  const VkColorSpaceKHR srgb = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
  const VkColorSpaceKHR other = VK_COLOR_SPACE_DISPLAY_P3_NONLINEAR_EXT;
  struct Case {
    const char* label;
    std::vector<VkSurfaceFormatKHR> formats;
    VkSurfaceFormatKHR chosen;
  };
  // A lone undefined entry gives R8G8B8A8_UNORM in the sRGB nonlinear space. Undefined among other
  // entries is not special: with neither preferred format present, the first entry comes back
  // unchanged.
  const Case cases[] = {
      {"rgba listed last",
       {{VK_FORMAT_B8G8R8A8_SRGB, srgb}, {VK_FORMAT_B8G8R8A8_UNORM, srgb}, {VK_FORMAT_R8G8B8A8_UNORM, other}},
       {VK_FORMAT_R8G8B8A8_UNORM, other}},
      {"bgra keeps its colour space",
       {{VK_FORMAT_B8G8R8A8_SRGB, srgb}, {VK_FORMAT_B8G8R8A8_UNORM, other}},
       {VK_FORMAT_B8G8R8A8_UNORM, other}},
      {"first rgba entry wins",
       {{VK_FORMAT_R8G8B8A8_UNORM, other}, {VK_FORMAT_R8G8B8A8_UNORM, srgb}},
       {VK_FORMAT_R8G8B8A8_UNORM, other}},
      {"neither: first entry",
       {{VK_FORMAT_B8G8R8A8_SRGB, other}, {VK_FORMAT_A2B10G10R10_UNORM_PACK32, srgb}},
       {VK_FORMAT_B8G8R8A8_SRGB, other}},
      {"single undefined", {{VK_FORMAT_UNDEFINED, other}}, {VK_FORMAT_R8G8B8A8_UNORM, srgb}},
      {"undefined among others",
       {{VK_FORMAT_UNDEFINED, other}, {VK_FORMAT_B8G8R8A8_SRGB, srgb}},
       {VK_FORMAT_UNDEFINED, other}},
  };
  for (const Case& c : cases) {
    const VkSurfaceFormatKHR chosen = choose_surface_format(c.formats);
    EXPECT_EQ(chosen.format, c.chosen.format) << c.label;
    EXPECT_EQ(chosen.colorSpace, c.chosen.colorSpace) << c.label;
  }
}

TEST(ChooseImageCount, OneMoreThanTheMinimumWithinTheMaximum) {
  struct Case {
    uint32_t min, max, count;
  };
  // A maximum of 0 means no limit, so min 2 gives 3. With min 3 and max 3, the extra image is
  // capped back to 3.
  for (const Case c : {Case{2, 0, 3}, Case{3, 3, 3}, Case{1, 8, 2}, Case{4, 0, 5}}) {
    VkSurfaceCapabilitiesKHR capabilities{};
    capabilities.minImageCount = c.min;
    capabilities.maxImageCount = c.max;
    EXPECT_EQ(choose_image_count(capabilities), c.count) << c.min << "/" << c.max;
  }
}

TEST(ChoosePresentMode, MailboxThenFifoRelaxedThenFifo) {
  struct Case {
    std::vector<VkPresentModeKHR> modes;
    VkPresentModeKHR chosen;
  };
  // Mailbox wins wherever it sits in the list, and an empty list still gives FIFO.
  const Case cases[] = {
      {{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR}, VK_PRESENT_MODE_MAILBOX_KHR},
      {{VK_PRESENT_MODE_FIFO_RELAXED_KHR, VK_PRESENT_MODE_MAILBOX_KHR}, VK_PRESENT_MODE_MAILBOX_KHR},
      {{VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_RELAXED_KHR}, VK_PRESENT_MODE_MAILBOX_KHR},
      {{VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_RELAXED_KHR, VK_PRESENT_MODE_FIFO_KHR},
       VK_PRESENT_MODE_FIFO_RELAXED_KHR},
      {{VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_KHR}, VK_PRESENT_MODE_FIFO_KHR},
      {{}, VK_PRESENT_MODE_FIFO_KHR},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_present_mode(c.modes), c.chosen);
}

TEST(ChooseExtentAndTransform, FallbackOnlyWhenTheSurfaceLeavesTheSizeOpen) {
  VkSurfaceCapabilitiesKHR capabilities{};
  capabilities.currentExtent = {1280, 720};
  capabilities.minImageExtent = {1, 1};
  capabilities.maxImageExtent = {4096, 4096};
  // A defined currentExtent is returned as is, ignoring the requested 640x480.
  EXPECT_EQ(choose_extent(capabilities, 640, 480).width, 1280u);
  EXPECT_EQ(choose_extent(capabilities, 640, 480).height, 720u);

  // All ones in currentExtent means the surface leaves the size to the swapchain, so the requested
  // size is used.
  capabilities.currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
  capabilities.maxImageExtent = {100, 100};  // the fallback is not clamped
  EXPECT_EQ(choose_extent(capabilities, 640, 480).width, 640u);
  EXPECT_EQ(choose_extent(capabilities, 640, 480).height, 480u);

  capabilities.supportedTransforms = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR | VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR;
  capabilities.currentTransform = VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR;
  // Identity is chosen whenever it is supported, even while the current transform is a rotation.
  EXPECT_EQ(choose_pre_transform(capabilities), VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR);
  capabilities.supportedTransforms = VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR;
  // Without identity, the rotation comes back; here it is both the current transform and the only
  // supported one.
  EXPECT_EQ(choose_pre_transform(capabilities), VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR);
}

}  // namespace
