#include <gtest/gtest.h>

#include <vulkan/vulkan_core.h>

#include <array>
#include <vector>

#include "texture_mips.hpp"

TEST(BakeTexture, EachLevelAveragesTheTwoByTwoTexelsAbove) {
  // One 2 x 2 image per row; level 1 is its single averaged texel.
  struct Case {
    const char* name;
    uint8_t usage;
    std::array<std::array<uint8_t, 4>, 4> texels;
    std::array<uint8_t, 4> level1;
  };
  const Case cases[] = {
      {"exact averages", kImageNormal, {{{0, 0, 9, 255}, {40, 0, 9, 255}, {0, 60, 9, 255}, {40, 60, 9, 255}}}, {20, 30, 9, 255}},
      // Sums of 2, 3, 1 and 1018 quarters: 0.5, 0.75, 0.25 and 254.5 round to the nearest byte.
      {"averages between bytes", kImageNormal, {{{0, 0, 0, 255}, {0, 1, 0, 255}, {1, 1, 0, 254}, {1, 1, 1, 254}}}, {1, 1, 0, 255}},
      {"metallic-roughness is linear", kImageMetallicRoughness,
       {{{0, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 255}, {255, 255, 255, 255}}}, {128, 128, 128, 128}},
      // Half black, half white is half the light: 0.5 encodes to 188 in sRGB,
      // not the 128 of an average of the encoded values. Alpha stays linear.
      {"base colour in linear light", kImageBaseColor,
       {{{0, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 255}, {255, 255, 255, 255}}}, {188, 188, 188, 128}},
      {"base colour of one shade keeps it", kImageBaseColor,
       {{{100, 37, 201, 7}, {100, 37, 201, 7}, {100, 37, 201, 7}, {100, 37, 201, 7}}}, {100, 37, 201, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextureImage image;
    image.width = 2;
    image.height = 2;
    image.usage = c.usage;
    for (const auto& texel : c.texels) image.pixels.insert(image.pixels.end(), texel.begin(), texel.end());
    Result<BakedTexture> baked = bake_texture(image);
    ASSERT_TRUE(baked.ok()) << baked.error().chain();
    EXPECT_EQ(baked->header.format, c.usage == kImageBaseColor ? VK_FORMAT_R8G8B8A8_SRGB : VK_FORMAT_R8G8B8A8_UNORM);
    ASSERT_EQ(baked->header.mip_count, 2u);
    const uint8_t* level1 = baked->texels.data() + baked->header.mips[1].offset;
    EXPECT_EQ((std::vector<uint8_t>(level1, level1 + 4)), (std::vector<uint8_t>(c.level1.begin(), c.level1.end())));
  }
}
