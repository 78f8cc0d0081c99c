// The sample scene written by tools/make_demo_scene, as the converter sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "assets/gltf_model.hpp"
#include "gltf_fixture.hpp"

namespace {

// A relative path, resolved against the working directory the tests run in.
const std::filesystem::path kScene = "../demo/scene.gltf";

}  // namespace

TEST(GltfDemoScene, ConvertsWithEveryPartTheDemoUses) {
  ASSERT_TRUE(std::filesystem::exists(kScene)) << "build the demo_scene target first";
  auto model = gltf_fixture::convert_and_count(kScene);
  ASSERT_TRUE(model.ok()) << model.error().chain();

  EXPECT_EQ(model->meshes.size(), 4u);
  for (const auto& mesh : model->meshes) {
    ASSERT_EQ(mesh.size(), 1u);
    EXPECT_FALSE(mesh[0].positions.empty());
    EXPECT_TRUE(mesh[0].normals && mesh[0].tangents && mesh[0].tex_coords);
  }
  EXPECT_EQ(model->materials.size(), 4u);
  ASSERT_EQ(model->images.size(), 3u);
  EXPECT_EQ(model->images[0].usage, kImageBaseColor);  // checker.png
  EXPECT_EQ(model->images[1].usage, kImageBaseColor);  // crate.jpg
  EXPECT_EQ(model->images[2].usage, kImageNormal);     // bumps.png
  // Four bytes per pixel for every image means none was left unconverted.
  for (const TextureImage& image : model->images) EXPECT_EQ(image.pixels.size(), image.width * image.height * 4u);

  std::set<std::string> cameras;
  size_t children = 0;
  for (const SceneNode& node : model->nodes) {
    if (node.kind == kNodeKindCamera && node.name) cameras.insert(*node.name);
    // Counts nodes with a parent, so five or more shows the scene has a hierarchy.
    if (node.parent) ++children;
  }
  EXPECT_EQ(cameras, (std::set<std::string>{"CameraA", "CameraB", "CameraC"}));
  EXPECT_GE(children, 5u) << "a node hierarchy";
  EXPECT_TRUE(std::any_of(model->mesh_instances.begin(), model->mesh_instances.end(),
                          [](const MeshInstances& group) { return group.nodes.size() >= 3; }))
      << "one mesh drawn by several nodes";

  std::set<uint32_t> properties;
  float last_key = 0;
  for (const AnimationClip& clip : model->animations)
    for (const AnimationChannel& channel : clip.channels) {
      properties.insert(channel.property);
      ASSERT_FALSE(channel.key_times.empty());
      // Keeps the latest final key time over all channels, taking back() as each channel's last
      // stored key.
      last_key = std::max(last_key, channel.key_times.back());
    }
  EXPECT_EQ(properties, (std::set<uint32_t>{kChannelTranslation, kChannelRotation, kChannelScale}));
  // The animations must last at least 100 time units.
  EXPECT_GE(last_key, 100.0f);
}

// Round bumps, one per 32 x 32 cell: their normals lean away from the cell's
// centre, with green pointing up the image as in every glTF normal texture.
TEST(GltfDemoScene, TheOrbsNormalTextureRaisesItsBumps) {
  auto model = gltf_fixture::convert_and_count(kScene);
  ASSERT_TRUE(model.ok()) << model.error().chain();
  // Image 2 is the normal texture, as the first test checks.
  const TextureImage& bumps = model->images[2];
  ASSERT_GE(bumps.width, 32u);
  auto texel = [&](uint32_t x, uint32_t y, int channel) {
    // Rows of width RGBA8 pixels: the texel at x, y starts at byte (y * width + x) * 4.
    return int(bumps.pixels[(y * bumps.width + x) * 4 + channel]);
  };
  struct Case {
    uint32_t x, y;
    int channel;
    bool above_half;
  };
  // The four samples lie around the first cell's centre near 15, 15, so each channel should sit
  // clearly away from the flat value 128.
  const Case cases[] = {
      {24, 15, 0, true},   // right of the centre: leans right
      {7, 15, 0, false},   // left: leans left
      {15, 7, 1, true},    // above: leans up
      {15, 24, 1, false},  // below: leans down
  };
  for (const Case& c : cases) {
    const int value = texel(c.x, c.y, c.channel);
    SCOPED_TRACE("texel " + std::to_string(c.x) + "," + std::to_string(c.y) + " channel " + std::to_string(c.channel));
    // A value must be more than 20 from 128 on the expected side; one between 108 and 148 fails
    // both checks.
    EXPECT_EQ(value > 128 + 20, c.above_half) << value;
    EXPECT_EQ(value < 128 - 20, !c.above_half) << value;
  }
}
