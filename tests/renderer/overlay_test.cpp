#include "renderer/overlay.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <string>

namespace {

// A context made as the renderer makes it, without a window or device.
class OverlayContextTest : public ::testing::Test {
 protected:
  void SetUp() override { context_ = create_overlay_context(); }
  void TearDown() override { destroy_overlay_context(context_); }
  ImGuiContext* context_ = nullptr;
};

TEST_F(OverlayContextTest, ContextNamesTheRendererAndKeepsTheCursorAlone) {
  ASSERT_NE(context_, nullptr);
  EXPECT_EQ(ImGui::GetCurrentContext(), context_);
  const ImGuiIO& io = ImGui::GetIO();
  EXPECT_EQ(std::string(io.BackendRendererName), "Tessary");
  EXPECT_EQ(io.BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset, 8);
  EXPECT_NE(io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange, 0);
  EXPECT_EQ(io.Fonts->Fonts.Size, 0);  // no fonts added: the atlas brings the default one
  EXPECT_EQ(io.BackendPlatformUserData, nullptr);  // no window glue without a window
}

TEST_F(OverlayContextTest, AtlasTexelsAreOneBytePerTexelInPackedRows) {
  auto atlas = font_atlas_texels(context_);
  ASSERT_TRUE(atlas.ok()) << atlas.error().message;
  ASSERT_GT(atlas->width, 0u);
  ASSERT_GT(atlas->height, 0u);
  EXPECT_EQ(atlas->texels.size(), size_t{atlas->width} * atlas->height);

  ImFontAtlas& fonts = *ImGui::GetIO().Fonts;
  EXPECT_EQ(fonts.Fonts.Size, 1);
  EXPECT_EQ(atlas->texels.data(), fonts.TexPixelsAlpha8);

  // The atlas reserves an opaque white texel; finding it at row * width + column
  // shows the rows are packed without padding.
  const auto column = static_cast<size_t>(std::floor(fonts.TexUvWhitePixel.x * atlas->width));
  const auto row = static_cast<size_t>(std::floor(fonts.TexUvWhitePixel.y * atlas->height));
  EXPECT_EQ(atlas->texels[row * atlas->width + column], 0xFF);
}

TEST(FontAtlasImageTest, ImageViewAndCopyCoverTheWholeAtlas) {
  for (const auto& [width, height] : {std::pair{512u, 64u}, std::pair{1u, 1u}, std::pair{300u, 1000u}}) {
    const VkImageCreateInfo image = font_atlas_image_info(width, height);
    EXPECT_EQ(image.imageType, VK_IMAGE_TYPE_2D);
    EXPECT_EQ(image.format, VK_FORMAT_R8_UNORM);
    EXPECT_EQ(image.extent.width, width);
    EXPECT_EQ(image.extent.height, height);
    EXPECT_EQ(image.extent.depth, 1u);
    EXPECT_EQ(image.mipLevels, 1u);
    EXPECT_EQ(image.arrayLayers, 1u);
    EXPECT_EQ(image.tiling, VK_IMAGE_TILING_OPTIMAL);
    EXPECT_EQ(image.usage, 0x6u);  // transfer destination and sampled
    EXPECT_EQ(image.initialLayout, VK_IMAGE_LAYOUT_UNDEFINED);

    // Tightly packed: a row length and image height of 0 mean "as wide and high
    // as the extent", so the staging buffer holds exactly width * height bytes.
    const VkBufferImageCopy region = font_atlas_copy_region(width, height);
    EXPECT_EQ(region.bufferOffset, 0u);
    EXPECT_EQ(region.bufferRowLength, 0u);
    EXPECT_EQ(region.bufferImageHeight, 0u);
    EXPECT_EQ(region.imageSubresource.aspectMask, VK_IMAGE_ASPECT_COLOR_BIT);
    EXPECT_EQ(region.imageSubresource.layerCount, 1u);
    EXPECT_EQ(region.imageExtent.width, width);
    EXPECT_EQ(region.imageExtent.height, height);
    EXPECT_EQ(region.imageExtent.depth, 1u);
  }

  const VkImageViewCreateInfo view = font_atlas_view_info();
  EXPECT_EQ(view.viewType, VK_IMAGE_VIEW_TYPE_2D);
  EXPECT_EQ(view.format, VK_FORMAT_R8_UNORM);
  for (VkComponentSwizzle channel :
       {view.components.r, view.components.g, view.components.b, view.components.a}) {
    EXPECT_EQ(channel, VK_COMPONENT_SWIZZLE_R);
  }
  EXPECT_EQ(view.subresourceRange.levelCount, 1u);
  EXPECT_EQ(view.subresourceRange.layerCount, 1u);
}

}  // namespace
