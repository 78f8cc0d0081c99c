/*
 * Tests the renderer's setup on the shader side: how the constant-data address is packed into
 * specialization constants, the size of the constant buffer, the four shared samplers, and the
 * creation of the descriptor interface. The last test swaps the device's creation functions for
 * fakes that hand out rising handles. Through the global g_calls, the fakes record how many
 * descriptors of each type every set layout declares and every pool can supply. They also record
 * which layout was allocated from which pool. g_calls points at live state only while
 * create_shader_interface runs.
 */
#include "renderer/shader_interface.hpp"

#include "assets/resource_formats.hpp"
#include "frame_data.h"
#include "renderer/specialization_data.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

TEST(SpecializationData, SplitsTheAddressIntoLowAndHighWords) {
  struct Case {
    VkDeviceAddress address;
    uint32_t low, high;
  };
  // For 0xFEDCBA9876543210 the low word is 0x76543210 and the high word 0xFEDCBA98; the slot size
  // stays 0x800000 whatever the address.
  for (const Case c : {Case{0x12345000ull, 0x12345000u, 0u}, Case{0x100000000ull, 0u, 1u},
                       Case{0xFEDCBA9876543210ull, 0x76543210u, 0xFEDCBA98u}}) {
    const SpecializationData data = make_specialization_data(c.address);
    EXPECT_EQ(data.constant_data_address_low, c.low);
    EXPECT_EQ(data.constant_data_address_high, c.high);
    EXPECT_EQ(data.frame_slot_size, 0x800000u);
    EXPECT_EQ(data.zero, 0u);
  }
}

TEST(SpecializationData, InfoMapsConstantsZeroToTwoOntoTheFirstThreeWords) {
  const SpecializationData data = make_specialization_data(0xAABBCCDD11223344ull);
  // pData must point at data itself, so data has to outlive any use of info.
  const VkSpecializationInfo info = specialization_info(data);
  ASSERT_EQ(info.mapEntryCount, 3u);
  // The size spans all four 32-bit words, though only the first three are mapped to constants.
  EXPECT_EQ(info.dataSize, 16u);
  EXPECT_EQ(info.pData, &data);
  const uint32_t expected[] = {0x11223344u, 0xAABBCCDDu, 0x800000u};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(info.pMapEntries[i].constantID, i);
    EXPECT_EQ(info.pMapEntries[i].offset, i * 4);
    EXPECT_EQ(info.pMapEntries[i].size, 4u);
    uint32_t word = 0;
    // Reads each word back from pData at its entry's offset, so the check covers both the mapping
    // and the byte layout.
    std::memcpy(&word, static_cast<const char*>(info.pData) + info.pMapEntries[i].offset, 4);
    EXPECT_EQ(word, expected[i]);
  }
}

TEST(ConstantBufferSize, OneEightMebibyteSlotPerImage) {
  // Each image gets a 0x800000-byte slot, which is 8 << 20, so 2 images need 16 << 20 bytes and 3
  // need 24 << 20.
  EXPECT_EQ(constant_buffer_size(2), 16ull << 20);
  EXPECT_EQ(constant_buffer_size(3), 24ull << 20);
  EXPECT_EQ(constant_buffer_size(1) * 1, kFrameSlotSize);
}

// The shaders pick a sampler by the shared names; each must filter and wrap as its name says.
TEST(SamplerCreateInfo, EachSamplerDoesWhatTheShadersNameItFor) {
  struct Case {
    uint32_t element;
    bool linear, repeat;
  };
  for (const Case c : {Case{SAMPLER_NEAREST_REPEAT, false, true}, Case{SAMPLER_NEAREST_CLAMP, false, false},
                       Case{SAMPLER_LINEAR_REPEAT, true, true}, Case{SAMPLER_LINEAR_CLAMP, true, false}}) {
    // Tags any failure below with the element being checked.
    SCOPED_TRACE(c.element);
    // 8.0f stands for the device's anisotropy limit and must reach maxAnisotropy on filtered
    // samplers.
    const VkSamplerCreateInfo info = sampler_create_info(c.element, 8.0f);
    const VkFilter filter = c.linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    EXPECT_EQ(info.magFilter, filter);
    EXPECT_EQ(info.minFilter, filter);
    EXPECT_EQ(info.mipmapMode, c.linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST);
    const VkSamplerAddressMode wrap = c.repeat ? VK_SAMPLER_ADDRESS_MODE_REPEAT : VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    EXPECT_EQ(info.addressModeU, wrap);
    EXPECT_EQ(info.addressModeV, wrap);
    EXPECT_EQ(info.addressModeW, wrap);
    // A filtered sampler uses what the device allows; a nearest one has nothing to blend.
    EXPECT_EQ(info.anisotropyEnable, c.linear ? VK_TRUE : VK_FALSE);
    if (c.linear) {
      EXPECT_EQ(info.maxAnisotropy, 8.0f);
    }
    // Every mip level a texture may have is reachable.
    EXPECT_EQ(info.minLod, 0.0f);
    // Mip levels run from 0 to kMaxMipLevels - 1, so maxLod must reach at least the last one.
    EXPECT_GE(info.maxLod, float(kMaxMipLevels - 1));
  }
}

// A device that keeps what each set layout holds and what each pool can give.
struct InterfaceCalls {
  // Per layout handle, the total descriptor count of each type, summed over its bindings.
  std::map<VkDescriptorSetLayout, std::map<VkDescriptorType, uint32_t>> layouts;
  // Per pool handle, the descriptors of each type it can supply over all its sets.
  std::map<VkDescriptorPool, std::map<VkDescriptorType, uint32_t>> pools;
  // Every set allocation in call order, as the pool it came from and the layout it used.
  std::vector<std::pair<VkDescriptorPool, VkDescriptorSetLayout>> allocations;
  // Each fake creation takes the next value, so every handle is distinct and non-null.
  uint64_t next_handle = 0x100;
};
// The fake entry points get no user pointer, so they reach the recording state through this
// global.
InterfaceCalls* g_calls = nullptr;

template <class Handle>
Handle next_handle() {
  // Turns the counter into an opaque handle and then advances it.
  return reinterpret_cast<Handle>(g_calls->next_handle++);
}

VKAPI_ATTR VkResult VKAPI_CALL fake_create_sampler(VkDevice, const VkSamplerCreateInfo*, const VkAllocationCallbacks*,
                                                   VkSampler* sampler) {
  *sampler = next_handle<VkSampler>();
  return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL fake_create_set_layout(VkDevice, const VkDescriptorSetLayoutCreateInfo* info,
                                                      const VkAllocationCallbacks*, VkDescriptorSetLayout* layout) {
  *layout = next_handle<VkDescriptorSetLayout>();
  for (uint32_t i = 0; i < info->bindingCount; ++i) {
    // += sums bindings that share a type, so two such bindings with counts 1 and 4 record 5.
    g_calls->layouts[*layout][info->pBindings[i].descriptorType] += info->pBindings[i].descriptorCount;
  }
  return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL fake_create_pipeline_layout(VkDevice, const VkPipelineLayoutCreateInfo*,
                                                           const VkAllocationCallbacks*, VkPipelineLayout* layout) {
  *layout = next_handle<VkPipelineLayout>();
  return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL fake_create_pool(VkDevice, const VkDescriptorPoolCreateInfo* info,
                                                const VkAllocationCallbacks*, VkDescriptorPool* pool) {
  *pool = next_handle<VkDescriptorPool>();
  for (uint32_t i = 0; i < info->poolSizeCount; ++i) {
    // Counts are multiplied by maxSets, so a pool of 2 sets listing 3 descriptors of a type
    // records 6.
    g_calls->pools[*pool][info->pPoolSizes[i].type] += info->pPoolSizes[i].descriptorCount * info->maxSets;
  }
  return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL fake_allocate_sets(VkDevice, const VkDescriptorSetAllocateInfo* info,
                                                  VkDescriptorSet* sets) {
  for (uint32_t i = 0; i < info->descriptorSetCount; ++i) {
    // Records the pool and layout of each set, so each layout can later be checked against the
    // pool it drew from.
    g_calls->allocations.emplace_back(info->descriptorPool, info->pSetLayouts[i]);
    sets[i] = next_handle<VkDescriptorSet>();
  }
  return VK_SUCCESS;
}

// The layouts themselves are judged by the validation layer against the shader
// programs in every end-to-end run; a pool too small for its set is not an
// error there, so it is judged here.
TEST(ShaderInterface, EachSetComesFromAPoolThatHoldsAllOfIt) {
  InterfaceCalls calls;
  g_calls = &calls;
  DeviceFunctions device;
  // A non-null placeholder handle; the fakes ignore it.
  device.handle = reinterpret_cast<VkDevice>(uintptr_t{0x42});
  device.vkCreateSampler = fake_create_sampler;
  device.vkCreateDescriptorSetLayout = fake_create_set_layout;
  device.vkCreatePipelineLayout = fake_create_pipeline_layout;
  device.vkCreateDescriptorPool = fake_create_pool;
  device.vkAllocateDescriptorSets = fake_allocate_sets;
  auto made = create_shader_interface(device, 16.0f, DebugNames{});
  // Cleared right after the call, so the global never outlives the test's local calls.
  g_calls = nullptr;
  ASSERT_TRUE(made) << made.error().chain();

  // Exactly two allocations are expected, in this order: the storage-image set from its pool, then
  // the texture set from its pool.
  const std::vector<std::pair<VkDescriptorPool, VkDescriptorSetLayout>> expected = {
      {made->storage_image_pool, made->storage_image_set_layout}, {made->texture_pool, made->texture_set_layout}};
  EXPECT_EQ(calls.allocations, expected);
  for (const auto& [pool, layout] : calls.allocations) {
    for (const auto& [type, count] : calls.layouts[layout]) {
      // A type the pool never listed reads as 0 from the map, so any type the layout declares must
      // be offered by its pool in at least that number.
      EXPECT_GE(calls.pools[pool][type], count) << "descriptor type " << type;
    }
  }
}

}  // namespace
