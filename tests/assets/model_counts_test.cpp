// The light conversion against the full one. Every fixture that converts is
// counted both ways (gltf_fixture::convert_and_count); these are the cases
// where the two must differ in the work they do.
#include <gtest/gtest.h>

#include "assets/model_counts.hpp"
#include "gltf_fixture.hpp"

using namespace gltf_fixture;

TEST(CountGltfModel, CountsWithoutDecodingAnyPixel) {
  // A used 16-bit image stops the full conversion; the light one never looks
  // at pixels, so it counts the model and gives the image its usage.
  Document d;
  int positions = d.add_floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}, "VEC3", 3);
  d.add_mesh({{"POSITION", positions}}, d.add_accessor(std::vector<uint8_t>{0, 1, 2, 3, 1, 2}, kUnsignedByte, "SCALAR", 1), 0);
  d.add_image(encode_png(1, 1, 3, 16, std::vector<uint8_t>(6, 0)));
  d.add_image(encode_png(1, 1, 3, 8, std::vector<uint8_t>(3, 0)));
  d.gltf["textures"] = json::array({{{"source", 0}}});
  d.gltf["materials"] = json::array({{{"pbrMetallicRoughness", {{"metallicRoughnessTexture", {{"index", 0}}}}}}});

  auto counts = count_gltf_model(d.write(test_folder(), "model"));
  ASSERT_TRUE(counts.ok()) << counts.error().chain();
  ModelCounts expected;
  expected.meshes = {{{3, 6, 0}}};  // vertex 3 equals vertex 0
  expected.image_usages = {kImageMetallicRoughness, kImageUnconverted};
  expected.material_count = 1;
  EXPECT_TRUE(*counts == expected);
}

TEST(CountGltfModel, ImportErrorsAreTheFullConversionsErrors) {
  auto folder = test_folder();
  Document d;
  d.add_mesh({{"POSITION", d.add_floats({0, 0, 0}, "VEC3", 3)}}, d.add_accessor(std::vector<uint8_t>{0, 1, 2}, kUnsignedByte, "SCALAR", 1));
  auto path = d.write(folder, "model");
  auto counts = count_gltf_model(path);
  ASSERT_FALSE(counts.ok());
  EXPECT_EQ(counts.error().chain(), convert_gltf_model(path).error().chain());
}
