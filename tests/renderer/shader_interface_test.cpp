#include "renderer/shader_interface.hpp"
#include "renderer/specialization_data.hpp"

#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace
