#include "renderer/gpu_allocator.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

VkPhysicalDeviceMemoryProperties memory_types(std::vector<VkMemoryPropertyFlags> flags) {
  VkPhysicalDeviceMemoryProperties properties{};
  properties.memoryTypeCount = static_cast<uint32_t>(flags.size());
  for (size_t i = 0; i < flags.size(); ++i) properties.memoryTypes[i].propertyFlags = flags[i];
  properties.memoryHeapCount = 1;
  properties.memoryHeaps[0].size = 1ull << 32;
  return properties;
}

constexpr VkMemoryPropertyFlags kDevice = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags kHost = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags kVisibleOnly = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;

TEST(ChooseMemoryType, ByLocationAndAllowedTypes) {
  struct Case {
    const char* label;
    std::vector<VkMemoryPropertyFlags> types;
    uint32_t type_bits;
    MemoryLocation location;
    std::optional<uint32_t> chosen;
  };
  const Case cases[] = {
      {"gpu only: device local", {kHost, kDevice}, 0b11, MemoryLocation::GpuOnly, 1},
      {"gpu only: any allowed type otherwise", {kHost}, 0b1, MemoryLocation::GpuOnly, 0},
      {"gpu only: respects the type bits", {kDevice, kDevice | kHost}, 0b10, MemoryLocation::GpuOnly, 1},
      {"cpu to gpu: host visible and coherent", {kDevice, kHost}, 0b11, MemoryLocation::CpuToGpu, 1},
      {"cpu to gpu: prefers device local", {kHost, kHost | kDevice}, 0b11, MemoryLocation::CpuToGpu, 1},
      {"cpu to gpu: coherent required", {kDevice, kVisibleOnly}, 0b11, MemoryLocation::CpuToGpu, std::nullopt},
      {"nothing allowed", {kDevice, kHost}, 0, MemoryLocation::GpuOnly, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_memory_type(memory_types(c.types), c.type_bits, c.location), c.chosen) << c.label;
  }
}

}  // namespace
