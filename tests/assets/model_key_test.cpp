/*
 * Checks that a model key is the path's last component with its extension, that a path without a
 * file name gives none, and that resource keys show zero-based part indices counted from one
 * beside their totals.
 */
#include "assets/model_key.hpp"

#include <gtest/gtest.h>

TEST(ModelKey, IsTheFileNameWithItsExtension) {
  EXPECT_EQ(model_key("models/ship.glb"), "ship.glb");
  EXPECT_EQ(model_key("scene.gltf"), "scene.gltf");
  EXPECT_EQ(model_key(std::string("bad\xff.glb")), "bad\xEF\xBF\xBD.glb");
}

TEST(ModelKey, NoneForAPathWithoutAFileName) {
  for (const char* path : {"", "/", "models/", "models/..", "."}) {
    EXPECT_EQ(model_key(path), std::nullopt) << path;
  }
}

TEST(ModelKey, PartKeysCountFromOneAndGiveTheTotals) {
  // Mesh 1 of 3 and primitive 0 of 4 become 2/3 and 1/4.
  EXPECT_EQ(mesh_resource_key("ship.glb", 1, 3, 0, 4), "ship.glb:[Mesh 2/3, Prim 1/4]");
  EXPECT_EQ(texture_resource_key("ship.glb", 1, 2), "ship.glb:[Texture 2/2]");
  EXPECT_EQ(material_resource_key("ship.glb", 0, 1), "ship.glb:[Material 1/1]");
}
