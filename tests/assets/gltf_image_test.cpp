/*
 * Tests how decoded images become RGBA8 texture images and how the materials that reference an
 * image decide its usage and channel layout. The unit tests call convert_image_rgba8 and
 * convert_images directly on DecodedImage values built over test vectors. The GltfImages tests
 * write whole glTF files with PNG and JPEG images and go through convert_and_count. Layouts the
 * converter cannot handle stop the program, so those run as death tests; an image no material uses
 * stays unconverted and is never checked.
 */
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "assets/gltf_image.hpp"
#include "assets/gltf_model.hpp"
#include "gltf_fixture.hpp"

using namespace gltf_fixture;

namespace {

using Bytes = std::vector<uint8_t>;

DecodedImage decoded(const Bytes& pixels, uint32_t width, uint32_t height, uint32_t channels, uint32_t bits = 8) {
  return {{pixels.data(), pixels.size()}, width, height, channels, bits};
}

MaterialInfo material(std::array<std::optional<uint32_t>, 3> images) {
  MaterialInfo info{};
  for (size_t s = 0; s < 3; ++s)
    info.slots[s] = {s, images[s] ? kMaterialSlotImage : kMaterialSlotColor, images[s].value_or(0xFFFFFFFFu), 0};
  return info;
}

Bytes jpeg(int width, int height, const Bytes& rgb) {
  Bytes out;
  stbi_write_jpg_to_func(
      [](void* context, void* data, int size) {
        auto* bytes = static_cast<Bytes*>(context);
        bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &out, width, height, 3, rgb.data(), 95);
  return out;
}

}  // namespace

TEST(ConvertImageRgba8, SpreadsGreyAndFillsAMissingAlphaWithZero) {
  struct Case {
    uint32_t channels;
    Bytes source;
    Bytes rgba;
  };
  // Three channels get an alpha of 0, while one channel gets 255.
  for (const Case& c : {Case{1, {7, 9}, {7, 7, 7, 255, 9, 9, 9, 255}}, Case{2, {7, 200, 9, 100}, {7, 7, 7, 200, 9, 9, 9, 100}},
                        Case{3, {10, 20, 30, 40, 50, 60}, {10, 20, 30, 0, 40, 50, 60, 0}},
                        Case{4, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}}}) {
    TextureImage image = convert_image_rgba8(decoded(c.source, 2, 1, c.channels));
    EXPECT_EQ(image.pixels, c.rgba) << c.channels << " channels";
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 1u);
  }
}

TEST(ConvertImageRgba8DeathTest, StopsOnLayoutsItCannotConvert) {
  Bytes wide(2 * 1 * 3 * 2, 0);
  // 16-bit samples, and a list shorter than the 2 * 1 * 3 bytes the size calls for, both abort
  // with the same message.
  EXPECT_DEATH(convert_image_rgba8(decoded(wide, 2, 1, 3, 16)), "Unsupported GLTF image format");
  Bytes short_list = {1, 2, 3};
  EXPECT_DEATH(convert_image_rgba8(decoded(short_list, 2, 1, 3)), "Unsupported GLTF image format");
}

TEST(ConvertImages, TheFirstSlotToNameAnImageDecidesItsUsage) {
  Bytes rgba = {1, 2, 3, 4};
  Bytes grey = {9};
  Bytes wide(8, 0);
  std::vector<DecodedImage> images = {decoded(rgba, 1, 1, 4), decoded(rgba, 1, 1, 4), decoded(grey, 1, 1, 1),
                                      decoded(rgba, 1, 1, 4), decoded(wide, 1, 1, 4, 16)};
  // Materials are read in order and their slots 0, 1, 2 in order; the first slot naming an image
  // fixes its usage.
  std::vector<MaterialInfo> materials = {
      material({0, 3, 3}),           // image 0 base colour; image 3 metallic-roughness first, then normal
      material({std::nullopt, 0, 2}),  // image 0 again as metallic-roughness; image 2 as normal
      material({std::nullopt, 1, std::nullopt}),
  };
  std::vector<TextureImage> out = convert_images(images, materials);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].usage, kImageBaseColor);
  EXPECT_EQ(out[0].pixels, (Bytes{1, 2, 3, 4})) << "no channel copy for a base colour image";
  EXPECT_EQ(out[3].usage, kImageMetallicRoughness);
  EXPECT_EQ(out[3].pixels, (Bytes{3, 2, 3, 4})) << "blue copied into red";
  EXPECT_EQ(out[1].usage, kImageMetallicRoughness);
  EXPECT_EQ(out[2].usage, kImageNormal);
  EXPECT_EQ(out[2].pixels, (Bytes{9, 9, 9, 255}));
  // Image 4 is 16-bit, a layout convert_image_rgba8 refuses; being unused is what keeps
  // convert_images from aborting.
  EXPECT_TRUE(image_unconverted(out[4])) << "an unused 16-bit image is never converted";
  EXPECT_TRUE(out[4].pixels.empty());
  EXPECT_EQ(out[4].width, 0u);

  // One image used by slots 0 and 2 of one material is a base colour image;
  // a one-channel metallic-roughness image keeps its grey in every channel.
  out = convert_images(images, std::vector<MaterialInfo>{material({2, std::nullopt, 2})});
  EXPECT_EQ(out[2].usage, kImageBaseColor);
  out = convert_images(images, std::vector<MaterialInfo>{material({std::nullopt, 2, std::nullopt})});
  // Copying blue into red leaves grey 9, 9, 9 unchanged.
  EXPECT_EQ(out[2].pixels, (Bytes{9, 9, 9, 255}));
  EXPECT_EQ(out[2].usage, kImageMetallicRoughness);
}

TEST(GltfImages, PngAndJpegImagesDecodeAndConvertOnFirstUse) {
  Document d;
  Bytes grey_alpha = {10, 250, 20, 240};  // 2 x 1
  // Big-endian 16-bit samples for the image at index 2.
  Bytes rgb16 = {0x12, 0x34, 0, 0, 0, 0};  // 1 x 1, 16 bits per channel
  Bytes solid(8 * 8 * 3);
  // Every pixel is 200, 100, 50, so after lossy coding each channel should stay within 3 of these.
  for (size_t i = 0; i < solid.size(); i += 3) solid[i] = 200, solid[i + 1] = 100, solid[i + 2] = 50;
  d.add_image(encode_png(2, 1, 2, 8, grey_alpha));
  d.add_image(jpeg(8, 8, solid), "image/jpeg");
  d.add_image(encode_png(1, 1, 3, 16, rgb16));
  // The JPEG goes through a buffer view of the binary buffer.
  Bytes in_buffer = jpeg(8, 8, solid);
  int view = d.add_view(in_buffer);
  // This image has no uri, only a buffer view and a MIME type.
  d.array("images").push_back({{"bufferView", view}, {"mimeType", "image/jpeg"}});
  // Textures name images 0, 1 and 3, so image 2 has no user.
  d.gltf["textures"] = json::array({{{"source", 0}}, {{"source", 1}}, {{"source", 3}}});
  d.gltf["materials"] = json::array({{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}},
                                      {"normalTexture", {{"index", 1}}}},
                                     {{"pbrMetallicRoughness", {{"metallicRoughnessTexture", {{"index", 2}}}}}}});

  // The buffer-view JPEG is read once from a .bin file and once from the GLB binary chunk; each
  // write empties the folder first.
  for (Storage storage : {Storage::ExternalBin, Storage::Glb}) {
    auto model = convert_and_count(d.write(test_folder(), "model", storage));
    ASSERT_TRUE(model.ok()) << model.error().chain();
    ASSERT_EQ(model->images.size(), 4u);
    const TextureImage& png = model->images[0];
    EXPECT_EQ(png.usage, kImageBaseColor);
    EXPECT_EQ(png.pixels, (Bytes{10, 10, 10, 250, 20, 20, 20, 240})) << "grey spreads, alpha stays alpha";

    for (size_t i : {1u, 3u}) {
      const TextureImage& jpg = model->images[i];
      ASSERT_EQ(jpg.width, 8u);
      ASSERT_EQ(jpg.height, 8u);
      ASSERT_EQ(jpg.pixels.size(), 8u * 8u * 4u);
      EXPECT_EQ(jpg.usage, i == 1 ? kImageNormal : kImageMetallicRoughness);
      // Image 1 is a normal map and keeps red 200; image 3 is metallic-roughness, so red takes
      // blue's 50.
      int red = i == 1 ? 200 : 50;  // metallic-roughness copies blue into red
      EXPECT_NEAR(jpg.pixels[0], red, 3);
      EXPECT_NEAR(jpg.pixels[1], 100, 3);
      EXPECT_NEAR(jpg.pixels[2], 50, 3);
      EXPECT_EQ(jpg.pixels[3], 0) << "no alpha in a JPEG";
    }
    EXPECT_TRUE(image_unconverted(model->images[2])) << "the unused 16-bit image does not stop the conversion";
  }
}

TEST(GltfImagesDeathTest, AUsedSixteenBitImageStopsTheProgram) {
  Document d;
  d.add_image(encode_png(1, 1, 1, 16, {0x12, 0x34}));
  d.gltf["textures"] = json::array({{{"source", 0}}});
  d.gltf["materials"] = json::array({{{"normalTexture", {{"index", 0}}}}});
  auto path = d.write(test_folder(), "model");
  // Used as a normal texture, the 16-bit image aborts with the same message convert_image_rgba8
  // gives.
  EXPECT_DEATH((void)convert_and_count(path), "Unsupported GLTF image format");
}

TEST(GltfImages, WithoutMaterialsEveryImageStaysUnconverted) {
  Document d;
  d.add_image(encode_png(1, 1, 3, 8, {1, 2, 3}));
  d.add_image(encode_png(1, 1, 4, 8, {1, 2, 3, 4}));
  // No material names either image, so both keep empty pixels.
  auto model = convert_and_count(d.write(test_folder(), "model"));
  ASSERT_TRUE(model.ok()) << model.error().chain();
  ASSERT_EQ(model->images.size(), 2u);
  for (const TextureImage& image : model->images) {
    EXPECT_TRUE(image_unconverted(image));
    EXPECT_TRUE(image.pixels.empty());
  }
}
