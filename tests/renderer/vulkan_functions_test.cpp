/*
 * Checks loading the Vulkan loader library. A missing library gives an error whose cause carries
 * the system's reason naming the file. The system loader yields every global command, and
 * unloading clears them again.
 */
#include "renderer/vulkan_functions.hpp"

#include <gtest/gtest.h>

namespace {

TEST(LoadVulkanLoader, AMissingLibraryIsReportedWithTheSystemsReason) {
  auto loader = load_vulkan_loader("libtessary-no-such-vulkan-loader.so.1");
  ASSERT_FALSE(loader);
  EXPECT_EQ(loader.error().message, "Failed to load Vulkan library from system");
  ASSERT_NE(loader.error().cause, nullptr);
  EXPECT_NE(loader.error().cause->message.find("libtessary-no-such-vulkan-loader.so.1"), std::string::npos);
}

// Opening the loader needs no driver and no window.
TEST(LoadVulkanLoader, TheSystemLoaderGivesEveryGlobalCommand) {
  auto loader = load_vulkan_loader();
  ASSERT_TRUE(loader) << loader.error().chain();
  EXPECT_NE(loader->library, nullptr);
  EXPECT_NE(loader->vkGetInstanceProcAddr, nullptr);
  EXPECT_NE(loader->vkEnumerateInstanceExtensionProperties, nullptr);
  EXPECT_NE(loader->vkEnumerateInstanceLayerProperties, nullptr);
  EXPECT_NE(loader->vkEnumerateInstanceVersion, nullptr);
  EXPECT_NE(loader->vkCreateInstance, nullptr);
  // Unloading resets the library handle and command pointers such as vkCreateInstance to null.
  unload_vulkan_loader(*loader);
  EXPECT_EQ(loader->library, nullptr);
  EXPECT_EQ(loader->vkCreateInstance, nullptr);
}

}  // namespace
