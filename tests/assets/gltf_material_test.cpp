/*
 * Tests how glTF materials become three slots, each either a source image index or a colour packed
 * into 32 bits. pack_color_rgba8 and material_texture_value are checked directly; the other tests
 * convert written models and compare each material's slots, in usage order, with expected kind and
 * value pairs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "assets/gltf_material.hpp"
#include "assets/gltf_model.hpp"
#include "gltf_fixture.hpp"

using namespace gltf_fixture;

namespace {

// Kind and value of one slot, comparable so a whole slot list can be checked with one EXPECT_EQ
// and printed in hex when it fails.
struct Slot {
  uint64_t kind;
  uint32_t value;
  bool operator==(const Slot&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Slot& s) {
  return out << "{kind " << s.kind << ", value 0x" << std::hex << s.value << std::dec << "}";
}

// Also checks that slot s has usage s, so a position in the returned list matches the slot's
// usage.
std::vector<Slot> slots(const MaterialInfo& material) {
  std::vector<Slot> out;
  for (size_t s = 0; s < 3; ++s) {
    EXPECT_EQ(material.slots[s].usage, s);
    out.push_back({material.slots[s].kind, material.slots[s].value});
  }
  return out;
}

constexpr uint64_t kImage = kMaterialSlotImage;
constexpr uint64_t kColor = kMaterialSlotColor;

std::vector<uint8_t> rgb_png() { return encode_png(1, 1, 3, 8, {1, 2, 3}); }

}  // namespace

TEST(PackColorRgba8, ScalesClampsAndTruncatesEachChannel) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::array<float, 4> color;
    uint32_t packed;
  };
  // Red is the low byte and alpha the high one. Each channel is scaled by 255, clamped and
  // truncated: 0.5 gives 127.5, kept as 0x7F; 1.5 clamps to 0xFF; -0.2 and NaN give 0; inf gives
  // 0xFF; 0.999 gives 254.7, kept as 0xFE; 0.004 gives 1.02, kept as 0x01.
  for (const Case& c : {Case{{1, 1, 1, 1}, 0xFFFFFFFFu}, Case{{1, 1, 0, 0}, 0x0000FFFFu},
                        Case{{0, 0, 1, 0}, 0x00FF0000u}, Case{{0.5f, 1.5f, -0.2f, nan}, 0x0000FF7Fu},
                        Case{{0, 0, 0, 1}, 0xFF000000u}, Case{{inf, -inf, 0.999f, 0.004f}, 0x01FE00FFu}}) {
    MaterialSlotSource source = pack_color_rgba8(c.color);
    EXPECT_EQ(source.kind, kColor);
    EXPECT_EQ(source.value, c.packed) << std::hex << c.packed;
  }
  // A texture slot's value is the image index it is given.
  EXPECT_EQ(material_texture_value(5).kind, kImage);
  EXPECT_EQ(material_texture_value(5).value, 5u);
}

TEST(GltfMaterials, SlotsNameSourceImagesOrPackedFactors) {
  Document d;
  d.add_image(rgb_png());
  d.add_image(rgb_png());
  // Texture 0 shows image 1, texture 1 image 0, texture 2 has no source.
  d.gltf["textures"] = json::array({{{"source", 1}}, {{"source", 0}}, json::object()});
  d.gltf["materials"] = json::array({
      json::object(),
      {{"pbrMetallicRoughness",
        {{"baseColorTexture", {{"index", 0}}},
         {"baseColorFactor", {0.5, 0.5, 0.5, 1}},
         {"metallicRoughnessTexture", {{"index", 1}}},
         {"metallicFactor", 0.25}}},
       {"normalTexture", {{"index", 0}}}},
      {{"pbrMetallicRoughness",
        {{"baseColorTexture", {{"index", 2}}},
         {"baseColorFactor", {0, 1, 0, 1}},
         {"metallicFactor", 0.5},
         {"roughnessFactor", 0.0}}},
       {"normalTexture", {{"index", 2}}}},
  });
  auto model = convert_and_count(d.write(test_folder(), "model"));
  ASSERT_TRUE(model.ok()) << model.error().chain();
  ASSERT_EQ(model->materials.size(), 3u);
  EXPECT_EQ(slots(model->materials[0]),
            (std::vector<Slot>{{kColor, 0xFFFFFFFFu}, {kColor, 0x0000FFFFu}, {kColor, 0x00FF0000u}}))
      << "glTF defaults";
  // Each texture index goes through its source: textures 0 and 1 show images 1 and 0, so base
  // colour and normal read image 1 and the second slot image 0.
  EXPECT_EQ(slots(model->materials[1]), (std::vector<Slot>{{kImage, 1}, {kImage, 0}, {kImage, 1}}))
      << "a texture replaces its factors; the value is the source image";
  // Base colour (0,1,0,1) packs to 0xFF00FF00; metallic 0.5 gives 0x7F in the low byte and
  // roughness 0 leaves the next byte 0; the sourceless normal texture falls back to 0x00FF0000.
  EXPECT_EQ(slots(model->materials[2]),
            (std::vector<Slot>{{kColor, 0xFF00FF00u}, {kColor, 0x0000007Fu}, {kColor, 0x00FF0000u}}))
      << "a texture without a source counts as none";
}

TEST(GltfMaterials, ModelWithoutMaterials) {
  Document d;
  auto model = convert_and_count(d.write(test_folder(), "model"));
  ASSERT_TRUE(model.ok()) << model.error().chain();
  // A file without materials yields an empty list, with no default material added.
  EXPECT_TRUE(model->materials.empty());
  // The loader stands in glTF's default material, the one a material without properties converts to.
  Document plain;
  plain.gltf["materials"] = json::array({json::object()});
  auto with_plain = convert_and_count(plain.write(test_folder(), "plain"));
  ASSERT_TRUE(with_plain.ok()) << with_plain.error().chain();
  const std::vector<Slot> expected = {{kColor, 0xFFFFFFFFu}, {kColor, 0x0000FFFFu}, {kColor, 0x00FF0000u}};
  EXPECT_EQ(slots(with_plain->materials.at(0)), expected) << "base colour 1, metallic 1, roughness 1";
  // gltf_default_material must give the same slots as an empty material object.
  EXPECT_EQ(slots(gltf_default_material()), expected);
}
