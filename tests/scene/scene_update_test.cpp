#include "scene/scene_update.hpp"

#include "scene_fixtures.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SceneUpdate, InstancesFollowTheRangesAndTheirIndexEntries) {
  std::vector<NodeRecord> nodes = {node(kNoParent, {1, 0, 0}), node(0, {0, 2, 0}), node(kNoParent, {0, 0, 3})};
  const std::vector<RangeRecord> ranges = {{1, 2, 4, 0}, {0, 3, 1, 0}, {3, 0, 0, 0}};
  const std::vector<uint32_t> index_list = {2, 1, 1, 0};
  WorldMatrices worlds;
  reset_world_matrices(worlds, nodes.size());
  std::vector<uint32_t> instances;
  std::vector<DrawRecord> draws;
  build_instances(ranges, index_list, nodes, worlds, instances, draws);
  EXPECT_EQ(instances, (std::vector<uint32_t>{1, 1, 2, 1, 1}));
  // Each instance's world matrix is ready.
  EXPECT_EQ(worlds.matrices[1][3], glm::vec4(1, 2, 0, 1));
  EXPECT_EQ(worlds.matrices[2][3], glm::vec4(0, 0, 3, 1));
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].mesh, 4u);
  EXPECT_EQ(draws[0].first_instance, 0u);
  EXPECT_EQ(draws[0].instance_count, 2u);
  EXPECT_EQ(draws[1].first_instance, 2u);
  EXPECT_EQ(draws[1].instance_count, 3u);
  EXPECT_EQ(draws[2].first_instance, 5u);
  EXPECT_EQ(draws[2].instance_count, 0u);
}

TEST(SceneUpdate, InstancesStopOnARangePastTheIndexList) {
  std::vector<NodeRecord> nodes = {node(kNoParent)};
  WorldMatrices worlds;
  reset_world_matrices(worlds, 1);
  std::vector<uint32_t> instances;
  std::vector<DrawRecord> draws;
  const std::vector<uint32_t> index_list = {0, 0};
  EXPECT_DEATH(build_instances(std::vector<RangeRecord>{{1, 2, 0, 0}}, index_list, nodes, worlds, instances, draws),
               "index out of bounds: mesh instance range end 3 of 2");
  EXPECT_DEATH(build_instances(std::vector<RangeRecord>{{0xFFFFFFFFu, 2, 0, 0}}, index_list, nodes, worlds,
                               instances, draws),
               "range end 4294967297 of 2");
  const std::vector<uint32_t> bad_node = {5};
  EXPECT_DEATH(build_instances(std::vector<RangeRecord>{{0, 1, 0, 0}}, bad_node, nodes, worlds, instances, draws),
               "index out of bounds: scene node 5 of 1");
}

TEST(SceneUpdate, UpdateSceneReusesItsListsAndClearsThemWithoutAScene) {
  const std::vector<NodeRecord> nodes = {node(kNoParent, {1, 0, 0}), node(0, {0, 1, 0})};
  const std::vector<RangeRecord> ranges = {{0, 2, 0, 0}};
  const std::vector<uint32_t> index_list = {1, 1};
  ModelAnimation animation;
  animation.translations.push_back(vec3_spline({{0, {0, 0, 0}}, {10, {10, 0, 0}}}));
  animation.bindings = {{0, 0, 0}};
  const std::vector<ModelAnimation> animations = {animation};

  FrameLists lists;
  update_scene(nodes, ranges, index_list, animations, 5.0f, lists);
  ASSERT_EQ(lists.instance_nodes, (std::vector<uint32_t>{1, 1}));
  EXPECT_EQ(instance_list(lists).worlds[1][3], glm::vec4(5, 1, 0, 1));
  EXPECT_EQ(nodes[0].translation[0], 1.0f);  // the scene's own records never change
  update_scene(nodes, ranges, index_list, animations, 2.0f, lists);
  EXPECT_EQ(lists.instance_nodes.size(), 2u);
  EXPECT_EQ(instance_list(lists).worlds[1][3], glm::vec4(2, 1, 0, 1));
  // Music that jumps back lands in the earlier segment, whatever the cursor says.
  update_scene(nodes, ranges, index_list, animations, 9.5f, lists);
  update_scene(nodes, ranges, index_list, animations, 0.5f, lists);
  EXPECT_EQ(instance_list(lists).worlds[1][3], glm::vec4(0.5f, 1, 0, 1));
  clear_scene(lists);
  EXPECT_TRUE(lists.animated_nodes.empty());
  EXPECT_TRUE(lists.instance_nodes.empty());
  EXPECT_TRUE(lists.draw_records.empty());
}

}  // namespace
