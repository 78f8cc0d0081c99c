/*
 * Tests enable_extension_group, which receives the offered extension properties, the name list
 * being built, a group of names and an output stream. A group is appended only when every member
 * is offered under its exact name, and it is appended in the group's own order after the names
 * already present. One Enabled or Disabled line is printed per group member, and an empty group
 * succeeds with no output.
 */
#include "renderer/extension_groups.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Builds fake offered extensions. The value-initialised struct plus a copy that stops one byte
// short of the array keeps every name NUL-terminated, even one that is too long.
std::vector<VkExtensionProperties> offered(std::initializer_list<const char*> names) {
  std::vector<VkExtensionProperties> list;
  for (const char* name : names) {
    VkExtensionProperties properties{};
    std::strncpy(properties.extensionName, name, VK_MAX_EXTENSION_NAME_SIZE - 1);
    list.push_back(properties);
  }
  return list;
}

// Copies the pointed-to text into strings, so that the vector comparisons check contents rather
// than pointer values.
std::vector<std::string> as_strings(const std::vector<const char*>& names) {
  return {names.begin(), names.end()};
}

TEST(EnableExtensionGroup, AppendsTheWholeGroupInGroupOrderWhenAllAreOffered) {
  const auto list = offered({"VK_KHR_ray_query", "VK_KHR_swapchain", "VK_KHR_deferred_host_operations",
                             "VK_KHR_acceleration_structure"});
  std::vector<const char*> names{"VK_KHR_swapchain"};
  std::ostringstream out;
  EXPECT_TRUE(enable_extension_group(list, names, kRayTracingGroup, out));
  // The offered order starts with ray_query, yet the appended order differs, so the order comes
  // from kRayTracingGroup. The swapchain entry that was already present stays first.
  EXPECT_EQ(as_strings(names), (std::vector<std::string>{"VK_KHR_swapchain", "VK_KHR_acceleration_structure",
                                                          "VK_KHR_deferred_host_operations", "VK_KHR_ray_query"}));
  EXPECT_EQ(out.str(),
            "VK_KHR_acceleration_structure: Enabled\n"
            "VK_KHR_deferred_host_operations: Enabled\n"
            "VK_KHR_ray_query: Enabled\n");
}

TEST(EnableExtensionGroup, OneMissingNameDisablesTheWholeGroup) {
  const auto list = offered({"VK_KHR_acceleration_structure", "VK_KHR_ray_query"});
  std::vector<const char*> names{"VK_KHR_swapchain"};
  std::ostringstream out;
  EXPECT_FALSE(enable_extension_group(list, names, kRayTracingGroup, out));
  // deferred_host_operations is not offered, so nothing is appended, not even the two members that
  // are offered.
  EXPECT_EQ(as_strings(names), std::vector<std::string>{"VK_KHR_swapchain"});
  EXPECT_EQ(out.str(),
            "VK_KHR_acceleration_structure: Disabled\n"
            "VK_KHR_deferred_host_operations: Disabled\n"
            "VK_KHR_ray_query: Disabled\n");
}

TEST(EnableExtensionGroup, NamesCompareByteExactly) {
  struct Case {
    const char* label;
    std::vector<VkExtensionProperties> list;
    bool enabled;
  };
  // Each failing case differs from VK_EXT_debug_utils by one trailing character, by letter case,
  // or by being absent, so only an exact match of the full length enables the group.
  const Case cases[] = {
      {"exact", offered({"VK_EXT_debug_utils"}), true},
      {"longer name offered", offered({"VK_EXT_debug_utils2"}), false},
      {"prefix offered", offered({"VK_EXT_debug_util"}), false},
      {"other case", offered({"VK_EXT_DEBUG_UTILS"}), false},
      {"nothing offered", {}, false},
  };
  for (const Case& c : cases) {
    std::vector<const char*> names;
    std::ostringstream out;
    EXPECT_EQ(enable_extension_group(c.list, names, kDebugGroup, out), c.enabled) << c.label;
    EXPECT_EQ(names.size(), c.enabled ? 1u : 0u) << c.label;
    EXPECT_EQ(out.str(), std::string("VK_EXT_debug_utils: ") + (c.enabled ? "Enabled\n" : "Disabled\n")) << c.label;
  }
}

TEST(EnableExtensionGroup, EmptyGroupIsEnabledSilently) {
  std::vector<const char*> names{"VK_KHR_swapchain"};
  std::ostringstream out;
  EXPECT_TRUE(enable_extension_group(offered({}), names, std::span<const char* const>{}, out));
  EXPECT_EQ(names.size(), 1u);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
