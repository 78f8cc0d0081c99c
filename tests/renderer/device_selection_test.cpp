/*
 * Covers device naming, device choice and the feature request chain. device_name_text turns a
 * fixed-size name field into text that ends at the first NUL, or at the field's end if there is
 * none, and replaces invalid UTF-8. choose_device_position maps an optional requested index to a
 * position in the device list or to an error. build_device_feature_chain links the core feature
 * structures, plus the optional ones chosen by its two flags, onto one pNext chain with a fixed
 * set of features switched on.
 */
#include "renderer/device_features.hpp"
#include "renderer/device_selection.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(DeviceNameText, StopsAtTheFirstNulOfTheField) {
  char field[256];
  // Filling the rest of the field with 'x' makes any read past the embedded NUL show up in the
  // result.
  std::memset(field, 'x', sizeof field);
  std::memcpy(field, "llvmpipe (LLVM 15.0.6, 256 bits)\0junk", 37);
  EXPECT_EQ(device_name_text(field, sizeof field), "llvmpipe (LLVM 15.0.6, 256 bits)");
}

TEST(DeviceNameText, ReplacesInvalidUtf8AndReadsAFieldWithoutNul) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"valid multibyte", "GPU \xC3\xA9\xE2\x82\xAC", "GPU \xC3\xA9\xE2\x82\xAC"},
      {"stray continuation", "a\x80z", "a\xEF\xBF\xBDz"},
      {"overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"no nul in field", "abcd", "abcd"},
  };
  // Each string is passed with its exact length and holds no terminator, so the last case shows a
  // field read to its very end.
  for (const Case& c : cases) {
    EXPECT_EQ(device_name_text(c.bytes.data(), c.bytes.size()), c.text) << c.label;
  }
}

TEST(ChooseDevicePosition, DefaultsToZeroAndRejectsPositionsPastTheList) {
  struct Case {
    std::optional<size_t> index;
    size_t count;
    std::optional<size_t> position;
  };
  // Without an index, position 0 is chosen whenever a device exists; an index equal to or past the
  // count fails, and with zero devices even the default fails.
  const Case cases[] = {
      {std::nullopt, 2, 0}, {1, 2, 1}, {2, 2, std::nullopt}, {7, 1, std::nullopt},
      {std::nullopt, 0, std::nullopt}, {0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    auto position = choose_device_position(c.index, c.count);
    ASSERT_EQ(position.ok(), c.position.has_value()) << c.count << " " << c.index.value_or(99);
    if (position) {
      EXPECT_EQ(*position, *c.position);
    }
  }
  auto out_of_range = choose_device_position(7, 1);
  // The message names the requested index and uses the singular for a single device.
  EXPECT_EQ(out_of_range.error().message, "Device index 7 is out of range: 1 device is available");
}

// Follows pNext from the features structure and records each structure type in link order.
std::vector<VkStructureType> chain_types(const DeviceFeatureChain& chain) {
  std::vector<VkStructureType> types;
  for (auto* node = reinterpret_cast<const VkBaseInStructure*>(&chain.features); node; node = node->pNext) {
    types.push_back(node->sType);
  }
  return types;
}

TEST(DeviceFeatureChain, LinksOptionalStructuresOnlyForEnabledGroups) {
  const VkStructureType core[] = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2,
                                  VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES,
                                  VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES,
                                  VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  const std::vector<VkStructureType> base(std::begin(core), std::end(core));
  auto with = [&](std::initializer_list<VkStructureType> extra) {
    auto types = base;
    types.insert(types.end(), extra);
    return types;
  };

  // The same chain object is rebuilt four times, so each build must drop the previous build's
  // links; after the ray query build, the mesh build shows no ray structures.
  DeviceFeatureChain chain;
  build_device_feature_chain(chain, false, false);
  EXPECT_EQ(chain_types(chain), base);
  build_device_feature_chain(chain, true, false);
  EXPECT_EQ(chain_types(chain), with({VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR,
                                      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR}));
  build_device_feature_chain(chain, false, true);
  EXPECT_EQ(chain_types(chain), with({VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MESH_SHADER_FEATURES_EXT}));
  build_device_feature_chain(chain, true, true);
  EXPECT_EQ(chain_types(chain), with({VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR,
                                      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR,
                                      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MESH_SHADER_FEATURES_EXT}));
}

// Counts the VK_TRUE members of a feature structure after its sType and pNext.
template <class T>
int enabled_count(const T& features) {
  // Starting right after the pNext pointer and stopping at the structure's end treats every
  // remaining member as a VkBool32.
  const auto* first = reinterpret_cast<const VkBool32*>(reinterpret_cast<const char*>(&features) +
                                                        offsetof(VkBaseInStructure, pNext) + sizeof(void*));
  const auto* end = reinterpret_cast<const VkBool32*>(reinterpret_cast<const char*>(&features) + sizeof(T));
  int count = 0;
  for (const VkBool32* flag = first; flag < end; ++flag) count += *flag == VK_TRUE;
  return count;
}

TEST(DeviceFeatureChain, RequestsExactlyTheFixedFeatures) {
  DeviceFeatureChain chain;
  build_device_feature_chain(chain, true, true);
  const VkPhysicalDeviceFeatures& core = chain.features.features;
  // VkPhysicalDeviceFeatures has no sType or pNext, so its flags are counted from its first byte.
  const auto* core_flags = reinterpret_cast<const VkBool32*>(&core);
  int core_count = 0;
  for (size_t i = 0; i < sizeof core / sizeof(VkBool32); ++i) core_count += core_flags[i] == VK_TRUE;
  EXPECT_EQ(core_count, 3);
  EXPECT_TRUE(core.samplerAnisotropy && core.shaderInt64 && core.shaderInt16);

  EXPECT_EQ(enabled_count(chain.vulkan11), 1);
  EXPECT_TRUE(chain.vulkan11.storageBuffer16BitAccess);
  // Twelve Vulkan 1.2 features are switched on; the four named below are among them.
  EXPECT_EQ(enabled_count(chain.vulkan12), 12);
  EXPECT_TRUE(chain.vulkan12.bufferDeviceAddress && chain.vulkan12.descriptorBindingVariableDescriptorCount &&
              chain.vulkan12.runtimeDescriptorArray && chain.vulkan12.shaderInt8);
  EXPECT_EQ(enabled_count(chain.vulkan13), 3);
  EXPECT_TRUE(chain.vulkan13.synchronization2 && chain.vulkan13.dynamicRendering && chain.vulkan13.maintenance4);
  EXPECT_EQ(enabled_count(chain.ray_query), 1);
  EXPECT_EQ(enabled_count(chain.acceleration_structure), 2);
  EXPECT_TRUE(chain.acceleration_structure.descriptorBindingAccelerationStructureUpdateAfterBind);
  EXPECT_EQ(enabled_count(chain.mesh_shader), 1);
  EXPECT_TRUE(chain.mesh_shader.meshShader);
  EXPECT_FALSE(chain.mesh_shader.taskShader);
}

}  // namespace
