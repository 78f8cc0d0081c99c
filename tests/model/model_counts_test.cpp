/*
 * Builds a model by hand, with an empty middle mesh, a primitive that has no positions, a second
 * image marked as a normal map and three materials. It then expects model_counts to mirror that
 * shape: one entry per primitive holding its vertex, index and material numbers, one used flag per
 * image, and the material count.
 */
#include "model/model_counts.hpp"

#include <gtest/gtest.h>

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
