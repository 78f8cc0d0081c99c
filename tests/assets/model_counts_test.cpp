// The counts the loader takes from a conversion. Every test fixture that
// converts is counted both ways, light and full (gltf_fixture::convert_and_count).
#include <gtest/gtest.h>
#include <xxhash.h>

#include "assets/model_counts.hpp"
#include "assets/resource_envelope.hpp"
#include "assets/resource_formats.hpp"
#include "common/file_read.hpp"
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
  expected.images_used = {true, false};
  expected.material_count = 1;
  expected.source_stamp = counts->source_stamp;  // see StampCoversTheModelFileAndEveryFileItReads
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

// The stamp binds a bake to every file the model is made of: the baker and the
// loader each read these files once and must agree (convert_and_count checks
// that for every fixture), and any changed byte must give another stamp.
TEST(CountGltfModel, StampCoversTheModelFileAndEveryFileItReads) {
  const auto folder = test_folder();
  Document d = triangle();
  d.gltf["images"] = json::array({{{"uri", "base.png"}}});
  d.gltf["textures"] = json::array({{{"source", 0}}});
  d.gltf["materials"] = json::array({{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}});
  const std::vector<uint8_t> png = encode_png(2, 1, 3, 8, {10, 20, 30, 40, 50, 60});
  write_bytes(folder / "base.png", png.data(), png.size());
  const auto path = d.write(folder, "model");
  auto stamp = [&] {
    Result<ImportedModel> model = convert_and_count(path);
    EXPECT_TRUE(model.ok()) << model.error().chain();
    return model.ok() ? model->source_stamp : 0;
  };
  const uint64_t original = stamp();
  EXPECT_EQ(stamp(), original) << "the same files give the same stamp";

  const std::vector<uint8_t> model_file = *read_whole_file(path);
  const std::vector<uint8_t> bin = *read_whole_file(folder / "model.bin");
  std::vector<uint8_t> spaced = model_file, moved = bin;
  spaced.push_back('\n');
  moved[0] ^= 1;  // a position's lowest mantissa bit
  struct Change {
    const char* what;
    std::filesystem::path file;
    std::vector<uint8_t> changed, kept;
  };
  for (const Change& change : {Change{"the model file", path, spaced, model_file},
                               Change{"its buffer", folder / "model.bin", moved, bin},
                               Change{"an image", folder / "base.png", encode_png(2, 1, 3, 8, {10, 20, 30, 40, 50, 61}), png}}) {
    write_bytes(change.file, change.changed.data(), change.changed.size());
    EXPECT_NE(stamp(), original) << change.what;
    write_bytes(change.file, change.kept.data(), change.kept.size());
  }
  EXPECT_EQ(stamp(), original);
}

// Resources carry no layout version of their own; the stamp does. Resources
// baked for the layout before (a stamp of the same bytes without the version) are
// refused as baked by another version, so a loader never reads them in the new layout.
TEST(CountGltfModel, StampCarriesTheBakedLayoutVersion) {
  const auto path = triangle().write(test_folder(), "model", Storage::Glb);
  const std::vector<uint8_t> bytes = *read_whole_file(path);
  auto stamp_of = [&](uint64_t seed) {
    XXH3_state_t* state = XXH3_createState();
    XXH3_64bits_reset_withSeed(state, seed);
    const uint64_t length = bytes.size();
    XXH3_64bits_update(state, &length, sizeof length);
    XXH3_64bits_update(state, bytes.data(), bytes.size());
    const uint64_t stamp = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    return stamp;
  };
  Result<ModelCounts> counts = count_gltf_model(path);
  ASSERT_TRUE(counts.ok()) << counts.error().chain();
  EXPECT_EQ(counts->source_stamp, stamp_of(kBakedLayoutVersion));

  const std::vector<uint8_t> payload(8, 0);
  const std::vector<uint8_t> earlier = *seal_resource("model.glb:[Mesh 1/1, Prim 1/1]", payload, stamp_of(0));
  const Result<void> sealed = check_resource_seal(earlier, "model.glb:[Mesh 1/1, Prim 1/1]", counts->source_stamp);
  EXPECT_EQ(sealed.ok() ? "accepted" : sealed.error().message,
            "Resource model.glb:[Mesh 1/1, Prim 1/1] was baked from another model or by another version of the player: bake the model "
            "again");
}

// Primitives are counted side by side: the counts keep mesh and primitive
// order, and of several broken primitives the first in that order is named.
TEST(CountGltfModel, KeepsPrimitiveOrderAndNamesTheFirstBrokenPrimitive) {
  Document d;
  std::vector<float> corners;
  for (int i = 0; i < 8; ++i) corners.insert(corners.end(), {float(i), float(i * i), 0});
  const int positions = d.add_floats(corners, "VEC3", 3);
  // A fan over the first n corners: n distinct vertices.
  auto fan = [&](uint8_t n) {
    std::vector<uint8_t> indices;
    for (uint8_t i = 1; i + 1 < n; ++i) indices.insert(indices.end(), {0, i, uint8_t(i + 1)});
    return d.add_accessor(indices, kUnsignedByte, "SCALAR", 1);
  };
  const int past_the_end = d.add_accessor(std::vector<uint8_t>{0, 1, 8}, kUnsignedByte, "SCALAR", 1);
  auto primitive = [&](int indices) { return json{{"attributes", {{"POSITION", positions}}}, {"indices", indices}}; };
  auto write = [&](std::vector<std::vector<int>> meshes, const char* name) {
    d.gltf["meshes"] = json::array();
    for (const std::vector<int>& mesh : meshes) {
      json primitives = json::array();
      for (int indices : mesh) primitives.push_back(primitive(indices));
      d.gltf["meshes"].push_back({{"primitives", primitives}});
    }
    return d.write(test_folder(), name);
  };

  const auto whole = write({{fan(3), fan(5), fan(8)}, {fan(4)}, {fan(6), fan(7)}}, "whole");
  ASSERT_TRUE(convert_and_count(whole).ok());
  auto counts = count_gltf_model(whole);
  ASSERT_TRUE(counts.ok()) << counts.error().chain();
  const std::vector<std::vector<PrimitiveCounts>> expected = {
      {{3, 3, 0}, {5, 9, 0}, {8, 18, 0}}, {{4, 6, 0}}, {{6, 12, 0}, {7, 15, 0}}};
  EXPECT_TRUE(counts->meshes == expected);

  const auto broken = write({{fan(3), fan(5), past_the_end}, {past_the_end}, {past_the_end}}, "broken");
  counts = count_gltf_model(broken);
  ASSERT_FALSE(counts.ok());
  EXPECT_NE(counts.error().chain().find("mesh 0 primitive 2"), std::string::npos) << counts.error().chain();
  EXPECT_EQ(counts.error().chain().find("mesh 1"), std::string::npos) << counts.error().chain();
}

// What names the resources is known before the primitives are counted: the
// job beside the counting gets the mesh and primitive layout, the used images,
// the materials and the stamp; it does not run for a file that cannot be read.
TEST(CountGltfModel, HandsTheLayoutToAJobBesideTheCounting) {
  const auto folder = test_folder();
  Document d = triangle();
  d.gltf["meshes"][0]["primitives"].push_back(d.gltf["meshes"][0]["primitives"][0]);
  d.gltf["meshes"].push_back(d.gltf["meshes"][0]);
  d.add_image(encode_png(1, 1, 3, 8, {1, 2, 3}));
  d.add_image(encode_png(1, 1, 3, 8, {4, 5, 6}));
  d.gltf["textures"] = json::array({{{"source", 1}}});
  d.gltf["materials"] = json::array({{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}, json::object()});
  const auto path = d.write(folder, "model");

  std::vector<ModelCounts> layouts;
  auto counts = count_gltf_model(path, [&](const ModelCounts& layout) { layouts.push_back(layout); });
  ASSERT_TRUE(counts.ok()) << counts.error().chain();
  ASSERT_EQ(layouts.size(), 1u);
  ModelCounts expected = *counts;
  for (auto& mesh : expected.meshes)
    for (PrimitiveCounts& primitive : mesh) primitive = PrimitiveCounts{};
  EXPECT_TRUE(layouts[0] == expected);
  EXPECT_EQ(layouts[0].meshes.size(), 2u);
  EXPECT_EQ(layouts[0].images_used, (std::vector<bool>{false, true}));
  EXPECT_EQ(layouts[0].material_count, 2u);
  EXPECT_NE(layouts[0].source_stamp, 0u);

  layouts.clear();
  write_text(path, "{");
  EXPECT_FALSE(count_gltf_model(path, [&](const ModelCounts& layout) { layouts.push_back(layout); }).ok());
  EXPECT_TRUE(layouts.empty());
}

TEST(ModelCounts, KeepsPrimitiveCountsPerMeshImageUseAndMaterialCount) {
  ImportedModel model;
  model.meshes.resize(3);
  model.meshes[0].resize(2);
  model.meshes[0][0].positions.resize(4);
  model.meshes[0][0].indices.resize(6);
  model.meshes[0][1].positions.resize(3);
  model.meshes[0][1].indices.resize(3);
  model.meshes[0][1].material = 2;
  model.meshes[2].resize(1);
  model.images.resize(2);
  model.images[1].usage = kImageNormal;
  model.materials.resize(3);

  const Result<ModelCounts> counts = model_counts(model);
  ASSERT_TRUE(counts.ok());
  ASSERT_EQ(counts->meshes.size(), 3u);
  ASSERT_EQ(counts->meshes[0].size(), 2u);
  EXPECT_EQ(counts->meshes[0][0].vertex_count, 4u);
  EXPECT_EQ(counts->meshes[0][0].index_count, 6u);
  EXPECT_EQ(counts->meshes[0][1].material, 2u);
  EXPECT_TRUE(counts->meshes[1].empty());
  EXPECT_EQ(counts->meshes[2][0].vertex_count, 0u);
  EXPECT_EQ(counts->images_used, (std::vector<bool>{false, true}));
  EXPECT_EQ(counts->material_count, 3u);
}
