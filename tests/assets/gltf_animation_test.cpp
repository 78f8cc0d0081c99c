/*
 * Builds small animated glTF documents in memory, writes them to a per-test folder and checks what
 * the importer makes of their animation channels. animated() writes one node and one animation
 * whose samplers refer to accessors only by index. Each test then appends those accessors itself,
 * in the order the indices expect, before convert() runs both the full and the light conversion.
 * The tests cover how key times and values are kept, how normalised integer rotations become
 * floats, which channels are dropped, and which samplers are refused.
 */
#include <gtest/gtest.h>

#include "assets/gltf_model.hpp"
#include "gltf_fixture.hpp"

using namespace gltf_fixture;

namespace {

// Accessor indices for one sampler; the accessors need not exist yet, as long as the test adds
// them before converting.
struct Sampler {
  int input;
  int output;
  const char* interpolation;  // nullptr: left out
};

// One node and one animation whose channel c uses sampler c and targets `paths[c]`.
Document animated(const std::vector<Sampler>& samplers, const std::vector<const char*>& paths) {
  Document d;
  d.gltf["nodes"] = json::array({json::object()});
  json channels = json::array(), samplers_json = json::array();
  for (size_t c = 0; c < paths.size(); ++c)
    channels.push_back({{"sampler", c}, {"target", {{"node", 0}, {"path", paths[c]}}}});
  for (const Sampler& s : samplers) {
    json sampler = {{"input", s.input}, {"output", s.output}};
    // The key is left out rather than written as null, so a test can check the default
    // interpolation.
    if (s.interpolation) sampler["interpolation"] = s.interpolation;
    samplers_json.push_back(sampler);
  }
  d.gltf["animations"] = json::array({{{"name", "spin"}, {"channels", channels}, {"samplers", samplers_json}}});
  return d;
}

// Writes model.gltf with an external .bin into this test's freshly emptied folder.
Result<ImportedModel> convert(const Document& d) { return convert_and_count(d.write(test_folder(), "model")); }

}  // namespace

TEST(GltfAnimations, ChannelsKeepTimesAndFlattenedValuesAsStored) {
  Document d;
  int times = d.add_floats({0, 2}, "SCALAR", 1);
  // Cubic-spline output holds three VEC3 values per key, so two keys need 2 * 3 * 3 = 18 floats;
  // numbering them 0 to 17 makes any reordering show.
  std::vector<float> cubic(18);
  for (size_t i = 0; i < cubic.size(); ++i) cubic[i] = static_cast<float>(i);
  int cubic_values = d.add_floats(cubic, "VEC3", 3);
  int rotations = d.add_floats({0, 0, 0, 1, 0, 0, 1, 0}, "VEC4", 4);
  int scales = d.add_floats({1, 1, 1, 2, 2, 2}, "VEC3", 3);
  Document a = animated({{times, cubic_values, "CUBICSPLINE"}, {times, rotations, "STEP"}, {times, scales, nullptr}},
                        {"translation", "rotation", "scale"});
  // The accessors and views were built in d, so they are copied into a; the indices in a's
  // samplers were taken from d and stay valid.
  a.bin = d.bin;
  a.gltf["accessors"] = d.gltf["accessors"];
  a.gltf["bufferViews"] = d.gltf["bufferViews"];

  auto model = convert(a);
  ASSERT_TRUE(model.ok()) << model.error().chain();
  ASSERT_EQ(model->animations.size(), 1u);
  const AnimationClip& clip = model->animations[0];
  EXPECT_EQ(clip.name, "spin");
  ASSERT_EQ(clip.channels.size(), 3u);

  const AnimationChannel& translation = clip.channels[0];
  EXPECT_EQ(translation.property, kChannelTranslation);
  EXPECT_EQ(translation.interpolation, kInterpolationCubicSpline);
  EXPECT_EQ(translation.key_times, (std::vector<float>{0, 2}));
  EXPECT_EQ(translation.key_values, cubic) << "in-tangent, value and out-tangent per key";

  EXPECT_EQ(clip.channels[1].property, kChannelRotation);
  EXPECT_EQ(clip.channels[1].interpolation, kInterpolationStep);
  EXPECT_EQ(clip.channels[1].key_values, (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 0}));
  EXPECT_EQ(clip.channels[2].property, kChannelScale);
  EXPECT_EQ(clip.channels[2].interpolation, kInterpolationLinear) << "a sampler without interpolation is linear";
  EXPECT_EQ(clip.channels[2].node, 0u);
}

TEST(GltfAnimations, IntegerRotationsAreNormalised) {
  struct Case {
    int component_type;
    std::vector<uint8_t> bytes;
    std::vector<float> values;
  };
  // Copies the int16 values' in-memory bytes, so a negative literal can stand for a large unsigned
  // short: -1 becomes 0xFFFF, read as 65535 and normalised to 1.
  auto shorts = [](std::vector<int16_t> v) {
    std::vector<uint8_t> out(v.size() * 2);
    std::memcpy(out.data(), v.data(), out.size());
    return out;
  };
  for (const Case& c : {
           // Signed values follow max(c / 127, -1): 0x80 is -128, which clamps to -1, and 0x81 is
           // -127, exactly -1; the short row does the same with 32767.
           Case{kUnsignedByte, {0, 0, 0, 255}, {0, 0, 0, 1}},
           Case{kByte, {0x80, 0x81, 127, 0}, {-1, -1, 1, 0}},
           Case{kShort, shorts({-32768, -32767, 32767, 0}), {-1, -1, 1, 0}},
           Case{kUnsignedShort, shorts({-1, 0, 0, 0}), {1, 0, 0, 0}},
       }) {
    SCOPED_TRACE(c.component_type);
    Document d = animated({{0, 1, nullptr}}, {"rotation"});
    // Accessor 0 holds the single key time, so the rotation accessor added next becomes accessor
    // 1, as the sampler expects.
    d.add_floats({0}, "SCALAR", 1);
    d.add_accessor({{"bufferView", d.add_view(c.bytes)},
                    {"componentType", c.component_type},
                    {"normalized", true},
                    {"count", 1},
                    {"type", "VEC4"}});
    auto model = convert(d);
    ASSERT_TRUE(model.ok()) << model.error().chain();
    EXPECT_EQ(model->animations.at(0).channels.at(0).key_values, c.values);
  }
}

TEST(GltfAnimations, AccessorsWithoutDataGiveEmptyKeys) {
  Document d = animated({{0, 1, "LINEAR"}}, {"translation"});
  // Accessor 0 has no bufferView and so no data; the importer must give empty key times, not two
  // zeros, while the values still read 6 floats.
  d.add_accessor({{"componentType", kFloat}, {"count", 2}, {"type", "SCALAR"}});
  d.add_floats({1, 2, 3, 4, 5, 6}, "VEC3", 3);
  auto model = convert(d);
  ASSERT_TRUE(model.ok()) << model.error().chain();
  const AnimationChannel& channel = model->animations.at(0).channels.at(0);
  EXPECT_TRUE(channel.key_times.empty());
  EXPECT_EQ(channel.key_values.size(), 6u);
}

TEST(GltfAnimations, MorphWeightChannelsAreLeftOutAndEmptyAnimationsKept) {
  // Channel 0 animates morph weights through sampler 0; channel 1 animates scale through sampler
  // 1, which reads accessors 0 and 2.
  Document d = animated({{0, 1, nullptr}, {0, 2, nullptr}}, {"weights", "scale"});
  d.add_floats({0, 1}, "SCALAR", 1);
  d.add_floats({0.5f, 1}, "SCALAR", 1);
  d.add_floats({1, 1, 1, 2, 2, 2}, "VEC3", 3);
  // A second animation with no channels and no name, which must still be kept as an empty clip.
  d.gltf["animations"].push_back({{"channels", json::array()}, {"samplers", json::array()}});
  auto model = convert(d);
  ASSERT_TRUE(model.ok()) << model.error().chain();
  ASSERT_EQ(model->animations.size(), 2u);
  ASSERT_EQ(model->animations[0].channels.size(), 1u);
  EXPECT_EQ(model->animations[0].channels[0].property, kChannelScale);
  EXPECT_TRUE(model->animations[1].channels.empty());
  EXPECT_EQ(model->animations[1].name, std::nullopt);

  Document none;
  auto empty = convert(none);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->animations.empty());
}

TEST(GltfAnimations, BadSamplersAreImportErrors) {
  struct Case {
    const char* interpolation;
    const char* path;
    int output_components;
    const char* message;
  };
  for (const Case& c : {
           Case{"SMOOTH", "scale", 3, "unknown interpolation \"SMOOTH\""},
           Case{"LINEAR", "rotation", 3, "accessor 1 is VEC3, not VEC4"},
       }) {
    SCOPED_TRACE(c.message);
    Document d = animated({{0, 1, c.interpolation}}, {c.path});
    d.add_floats({0}, "SCALAR", 1);
    // Only the component count changes the output type; in the rotation row a VEC3 output must be
    // refused because rotations need VEC4.
    d.add_floats({1, 1, 1}, c.output_components == 3 ? "VEC3" : "VEC4", c.output_components);
    auto model = convert(d);
    ASSERT_FALSE(model.ok());
    EXPECT_NE(model.error().chain().find(c.message), std::string::npos) << model.error().chain();
  }
}
