/*
 * Tests three small helpers: the per-key keyboard record and its rolling copy, the instance
 * extensions each window system needs, and turning VkResult values into errors.
 */
#include "renderer/keyboard_state.hpp"
#include "renderer/surface_extensions.hpp"
#include "renderer/vk_check.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KeyboardState, RecordsTheLatestStatePerKeyAndRollsACopy) {
  KeyboardState keyboard = new_keyboard_state();
  EXPECT_TRUE(keyboard.current.empty());
  EXPECT_TRUE(keyboard.previous.empty());

  // A later state for the same key replaces the earlier one, so 'w' keeps one entry, Released.
  set_key_state(keyboard, 27, ElementState::Pressed);
  set_key_state(keyboard, 'w', ElementState::Pressed);
  set_key_state(keyboard, 'w', ElementState::Released);
  EXPECT_EQ(keyboard.current.size(), 2u);
  EXPECT_EQ(keyboard.current.at('w'), ElementState::Released);
  EXPECT_TRUE(keyboard.previous.empty());

  // Rolling copies current into previous; later changes touch only current.
  roll_keyboard_state(keyboard);
  EXPECT_EQ(keyboard.previous, keyboard.current);
  set_key_state(keyboard, 27, ElementState::Released);
  EXPECT_EQ(keyboard.previous.at(27), ElementState::Pressed);
  EXPECT_EQ(keyboard.current.at(27), ElementState::Released);
}

TEST(SurfaceExtensions, SurfaceThenThePlatformsOwnExtension) {
  struct Case {
    NativeDisplayKind kind;
    const char* platform;
  };
  const Case cases[] = {
      {NativeDisplayKind::Windows, "VK_KHR_win32_surface"}, {NativeDisplayKind::Xlib, "VK_KHR_xlib_surface"},
      {NativeDisplayKind::Xcb, "VK_KHR_xcb_surface"},       {NativeDisplayKind::Wayland, "VK_KHR_wayland_surface"},
      {NativeDisplayKind::Android, "VK_KHR_android_surface"}, {NativeDisplayKind::AppKit, "VK_EXT_metal_surface"},
      {NativeDisplayKind::UiKit, "VK_EXT_metal_surface"},
  };
  for (const Case& c : cases) {
    auto names = surface_extensions_for(c.kind);
    ASSERT_TRUE(names) << c.platform;
    ASSERT_EQ(names->size(), 2u);
    EXPECT_EQ(std::string((*names)[0]), "VK_KHR_surface");
    EXPECT_EQ(std::string((*names)[1]), c.platform);
  }
  // An unknown window system gives the extension-missing error, not a list.
  auto other = surface_extensions_for(NativeDisplayKind::Other);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().message, "VK_ERROR_EXTENSION_NOT_PRESENT");
}

TEST(VkCheck, ErrorsCarryTheResultName) {
  EXPECT_TRUE(vk_check(VK_SUCCESS));
  EXPECT_EQ(vk_check(VK_ERROR_DEVICE_LOST).error().message, "VK_ERROR_DEVICE_LOST");
  // VK_SUBOPTIMAL_KHR also counts as an error, and a value with no name is given its number.
  EXPECT_EQ(vk_check(VK_SUBOPTIMAL_KHR).error().message, "VK_SUBOPTIMAL_KHR");
  EXPECT_EQ(vk_result_name(static_cast<VkResult>(-12345)), "VkResult -12345");

  // VK_CHECK returns the error from the enclosing function, so the 1 is never reached.
  auto through_macro = []() -> Result<int> {
    VK_CHECK(VK_ERROR_OUT_OF_DEVICE_MEMORY);
    return 1;
  };
  EXPECT_EQ(through_macro().error().message, "VK_ERROR_OUT_OF_DEVICE_MEMORY");
}

}  // namespace
