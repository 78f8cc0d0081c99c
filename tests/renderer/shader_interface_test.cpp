#include "renderer/shader_interface.hpp"
#include "renderer/specialization_data.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(SpecializationData, SplitsTheAddressIntoLowAndHighWords) {
  struct Case {
    VkDeviceAddress address;
    uint32_t low, high;
  };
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
  const VkSpecializationInfo info = specialization_info(data);
  ASSERT_EQ(info.mapEntryCount, 3u);
  EXPECT_EQ(info.dataSize, 16u);
  EXPECT_EQ(info.pData, &data);
  const uint32_t expected[] = {0x11223344u, 0xAABBCCDDu, 0x800000u};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(info.pMapEntries[i].constantID, i);
    EXPECT_EQ(info.pMapEntries[i].offset, i * 4);
    EXPECT_EQ(info.pMapEntries[i].size, 4u);
    uint32_t word = 0;
    std::memcpy(&word, static_cast<const char*>(info.pData) + info.pMapEntries[i].offset, 4);
    EXPECT_EQ(word, expected[i]);
  }
}

TEST(ConstantBufferSize, OneEightMebibyteSlotPerImage) {
  EXPECT_EQ(constant_buffer_size(2), 16ull << 20);
  EXPECT_EQ(constant_buffer_size(3), 24ull << 20);
  EXPECT_EQ(constant_buffer_size(1) * 1, kFrameSlotSize);
}

TEST(SamplerCreateInfo, FourFixedSamplers) {
  struct Case {
    VkFilter filter;
    VkSamplerMipmapMode mipmap;
    VkSamplerAddressMode address;
    VkBool32 anisotropy;
    float max_anisotropy;
  };
  const Case cases[] = {
      {VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_SAMPLER_ADDRESS_MODE_REPEAT, VK_FALSE, 0.0f},
      {VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, VK_FALSE, 0.0f},
      {VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR, VK_SAMPLER_ADDRESS_MODE_REPEAT, VK_TRUE, 1.0f},
      {VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, VK_TRUE, 1.0f},
  };
  for (uint32_t index = 0; index < 4; ++index) {
    const Case& c = cases[index];
    const VkSamplerCreateInfo info = sampler_create_info(index, 1.0f);
    EXPECT_EQ(info.magFilter, c.filter) << index;
    EXPECT_EQ(info.minFilter, c.filter) << index;
    EXPECT_EQ(info.mipmapMode, c.mipmap) << index;
    EXPECT_EQ(info.addressModeU, c.address) << index;
    EXPECT_EQ(info.addressModeV, c.address) << index;
    EXPECT_EQ(info.addressModeW, c.address) << index;
    EXPECT_EQ(info.anisotropyEnable, c.anisotropy) << index;
    EXPECT_EQ(info.maxAnisotropy, c.max_anisotropy) << index;
    EXPECT_EQ(info.maxLod, 1000.0f);
    EXPECT_EQ(info.compareEnable, VK_FALSE);
    EXPECT_EQ(info.borderColor, VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK);
  }
  EXPECT_EQ(sampler_create_info(3, 16.0f).maxAnisotropy, 16.0f);
}

// What the device was asked to make, copied while the create infos are valid.
struct SetLayoutCall {
  VkDescriptorSetLayoutCreateFlags flags = 0;
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  std::vector<std::vector<VkSampler>> immutable_samplers;
  std::vector<VkDescriptorBindingFlags> binding_flags;
};
struct PoolCall {
  VkDescriptorPoolCreateFlags flags = 0;
  uint32_t max_sets = 0;
  std::vector<VkDescriptorPoolSize> sizes;
};
struct InterfaceCalls {
  std::vector<std::string> log;
  std::vector<SetLayoutCall> set_layouts;
  std::vector<VkDescriptorSetLayout> pipeline_set_layouts;
  std::vector<VkPushConstantRange> push_ranges;
  std::vector<PoolCall> pools;
  std::vector<std::pair<VkDescriptorPool, VkDescriptorSetLayout>> set_allocations;
  std::vector<std::vector<uint32_t>> variable_counts;
  uint64_t next_handle = 0x100;
};
InterfaceCalls* g_calls = nullptr;

template <class Handle>
Handle next_handle() {
  return reinterpret_cast<Handle>(g_calls->next_handle++);
}

VKAPI_ATTR VkResult VKAPI_CALL fake_create_sampler(VkDevice, const VkSamplerCreateInfo*, const VkAllocationCallbacks*,
                                                   VkSampler* sampler) {
  *sampler = next_handle<VkSampler>();
  g_calls->log.push_back("sampler");
  return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL fake_create_set_layout(VkDevice, const VkDescriptorSetLayoutCreateInfo* info,
                                                      const VkAllocationCallbacks*, VkDescriptorSetLayout* layout) {
  SetLayoutCall call;
  call.flags = info->flags;
  for (uint32_t i = 0; i < info->bindingCount; ++i) {
    const VkDescriptorSetLayoutBinding& binding = info->pBindings[i];
    call.bindings.push_back(binding);
    call.immutable_samplers.emplace_back();
    if (binding.pImmutableSamplers) {
      call.immutable_samplers.back().assign(binding.pImmutableSamplers,
                                            binding.pImmutableSamplers + binding.descriptorCount);
    }
  }
  const auto* flags = static_cast<const VkDescriptorSetLayoutBindingFlagsCreateInfo*>(info->pNext);
  if (flags && flags->sType == VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO) {
    call.binding_flags.assign(flags->pBindingFlags, flags->pBindingFlags + flags->bindingCount);
  }
  g_calls->set_layouts.push_back(call);
  *layout = next_handle<VkDescriptorSetLayout>();
  g_calls->log.push_back("set layout");
  return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL fake_create_pipeline_layout(VkDevice, const VkPipelineLayoutCreateInfo* info,
                                                           const VkAllocationCallbacks*, VkPipelineLayout* layout) {
  g_calls->pipeline_set_layouts.assign(info->pSetLayouts, info->pSetLayouts + info->setLayoutCount);
  g_calls->push_ranges.assign(info->pPushConstantRanges, info->pPushConstantRanges + info->pushConstantRangeCount);
  *layout = next_handle<VkPipelineLayout>();
  g_calls->log.push_back("pipeline layout");
  return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL fake_create_pool(VkDevice, const VkDescriptorPoolCreateInfo* info,
                                                const VkAllocationCallbacks*, VkDescriptorPool* pool) {
  g_calls->pools.push_back({info->flags, info->maxSets, {info->pPoolSizes, info->pPoolSizes + info->poolSizeCount}});
  *pool = next_handle<VkDescriptorPool>();
  g_calls->log.push_back("pool");
  return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL fake_allocate_sets(VkDevice, const VkDescriptorSetAllocateInfo* info,
                                                  VkDescriptorSet* set) {
  if (info->descriptorSetCount != 1) return VK_ERROR_OUT_OF_POOL_MEMORY;
  g_calls->set_allocations.emplace_back(info->descriptorPool, info->pSetLayouts[0]);
  const auto* counts = static_cast<const VkDescriptorSetVariableDescriptorCountAllocateInfo*>(info->pNext);
  g_calls->variable_counts.emplace_back();
  if (counts && counts->sType == VK_STRUCTURE_TYPE_DESCRIPTOR_SET_VARIABLE_DESCRIPTOR_COUNT_ALLOCATE_INFO) {
    g_calls->variable_counts.back().assign(counts->pDescriptorCounts,
                                           counts->pDescriptorCounts + counts->descriptorSetCount);
  }
  *set = next_handle<VkDescriptorSet>();
  g_calls->log.push_back("set");
  return VK_SUCCESS;
}

TEST(ShaderInterface, SetsLayoutsPoolsAndPushRangeAsTheShadersExpectThem) {
  InterfaceCalls calls;
  g_calls = &calls;
  DeviceFunctions device;
  device.handle = reinterpret_cast<VkDevice>(uintptr_t{0x42});
  device.vkCreateSampler = fake_create_sampler;
  device.vkCreateDescriptorSetLayout = fake_create_set_layout;
  device.vkCreatePipelineLayout = fake_create_pipeline_layout;
  device.vkCreateDescriptorPool = fake_create_pool;
  device.vkAllocateDescriptorSets = fake_allocate_sets;
  auto made = create_shader_interface(device, 16.0f, DebugNames{});
  g_calls = nullptr;
  ASSERT_TRUE(made) << made.error().chain();

  EXPECT_EQ(calls.log, (std::vector<std::string>{"sampler", "sampler", "sampler", "sampler", "set layout",
                                                 "set layout", "pipeline layout", "pool", "set", "pool", "set"}));

  const VkShaderStageFlags stages = VK_SHADER_STAGE_FRAGMENT_BIT | VK_SHADER_STAGE_COMPUTE_BIT;
  ASSERT_EQ(calls.set_layouts.size(), 2u);
  const SetLayoutCall& storage = calls.set_layouts[0];
  EXPECT_EQ(storage.flags, VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT);
  ASSERT_EQ(storage.bindings.size(), 1u);
  EXPECT_EQ(storage.bindings[0].binding, 0u);
  EXPECT_EQ(storage.bindings[0].descriptorType, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE);
  EXPECT_EQ(storage.bindings[0].descriptorCount, 4096u);
  EXPECT_EQ(storage.bindings[0].stageFlags, stages);
  EXPECT_EQ(storage.binding_flags, std::vector<VkDescriptorBindingFlags>{0xF});

  const SetLayoutCall& textures = calls.set_layouts[1];
  EXPECT_EQ(textures.flags, VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT);
  ASSERT_EQ(textures.bindings.size(), 2u);
  EXPECT_EQ(textures.bindings[0].binding, 0u);
  EXPECT_EQ(textures.bindings[0].descriptorType, VK_DESCRIPTOR_TYPE_SAMPLER);
  EXPECT_EQ(textures.bindings[0].descriptorCount, 4u);
  EXPECT_EQ(textures.bindings[0].stageFlags, stages);
  EXPECT_EQ(textures.immutable_samplers[0],
            std::vector<VkSampler>(made->samplers.begin(), made->samplers.end()));
  EXPECT_EQ(textures.bindings[1].binding, 1u);
  EXPECT_EQ(textures.bindings[1].descriptorType, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
  EXPECT_EQ(textures.bindings[1].descriptorCount, 4096u);
  EXPECT_EQ(textures.bindings[1].stageFlags, stages);
  EXPECT_TRUE(textures.immutable_samplers[1].empty());
  EXPECT_EQ(textures.binding_flags, (std::vector<VkDescriptorBindingFlags>{0, 0xF}));

  EXPECT_EQ(calls.pipeline_set_layouts, (std::vector<VkDescriptorSetLayout>{made->storage_image_set_layout,
                                                                            made->texture_set_layout}));
  ASSERT_EQ(calls.push_ranges.size(), 1u);
  EXPECT_EQ(calls.push_ranges[0].stageFlags, 0x7FFFFFFFu);
  EXPECT_EQ(calls.push_ranges[0].offset, 0u);
  EXPECT_EQ(calls.push_ranges[0].size, 32u);

  ASSERT_EQ(calls.pools.size(), 2u);
  for (const PoolCall& pool : calls.pools) {
    EXPECT_EQ(pool.flags, VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT);
    EXPECT_EQ(pool.max_sets, 1u);
  }
  ASSERT_EQ(calls.pools[0].sizes.size(), 1u);
  EXPECT_EQ(calls.pools[0].sizes[0].type, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE);
  EXPECT_EQ(calls.pools[0].sizes[0].descriptorCount, 4096u);
  ASSERT_EQ(calls.pools[1].sizes.size(), 2u);
  EXPECT_EQ(calls.pools[1].sizes[0].type, VK_DESCRIPTOR_TYPE_SAMPLER);
  EXPECT_EQ(calls.pools[1].sizes[0].descriptorCount, 4u);
  EXPECT_EQ(calls.pools[1].sizes[1].type, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
  EXPECT_EQ(calls.pools[1].sizes[1].descriptorCount, 4096u);

  ASSERT_EQ(calls.set_allocations.size(), 2u);
  EXPECT_EQ(calls.set_allocations[0], std::make_pair(made->storage_image_pool, made->storage_image_set_layout));
  EXPECT_EQ(calls.set_allocations[1], std::make_pair(made->texture_pool, made->texture_set_layout));
  for (const auto& counts : calls.variable_counts) EXPECT_EQ(counts, std::vector<uint32_t>{4096});
}

}  // namespace
