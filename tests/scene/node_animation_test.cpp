#include "scene/node_animation.hpp"

#include "scene_fixtures.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(NodeAnimation, AnimationWritesEveryBindingAndTheLaterOneWins) {
  std::vector<NodeRecord> nodes = {node(kNoParent), node(0)};
  ModelAnimation first;
  first.translations.push_back(vec3_spline({{0, {0, 0, 0}}, {2, {2, 4, 6}}}));
  first.rotations.push_back(quat_spline({{0, glm::quat(2, 0, 0, 0)}}));  // w = 2: normalised to 1
  first.scales.push_back(vec3_spline({{0, {3, 3, 3}}}));
  first.bindings = {{1, 0, 0}, {1, 0, kChannelRotation}, {0, 0, kChannelScale}};
  ModelAnimation second;
  second.translations.push_back(vec3_spline({{0, {9, 9, 9}}}));
  second.bindings = {{1, 0, 7}};  // any other property is a translation
  std::vector<ModelAnimation> animations = {first, second};

  std::vector<size_t> cursors;
  animate_nodes(animations, 1.0f, nodes, cursors);
  EXPECT_EQ(glm::vec3(nodes[1].translation[0], nodes[1].translation[1], nodes[1].translation[2]),
            glm::vec3(9, 9, 9));
  EXPECT_EQ(nodes[1].rotation[3], 1.0f);
  EXPECT_EQ(nodes[0].scale[0], 3.0f);

  animations.pop_back();
  animate_nodes(animations, 1.0f, nodes, cursors);
  EXPECT_EQ(nodes[1].translation[1], 2.0f);
}

TEST(NodeAnimation, AnimationStopsOnAnIndexOutOfRange) {
  std::vector<NodeRecord> nodes = {node(kNoParent)};
  ModelAnimation animation;
  animation.translations.push_back(vec3_spline({{0, {0, 0, 0}}}));
  animation.bindings = {{3, 0, 0}};
  std::vector<size_t> cursors;
  EXPECT_DEATH(animate_nodes(std::vector{animation}, 0.0f, nodes, cursors),
               "index out of bounds: animation binding node 3 of 1");
  animation.bindings = {{0, 1, 0}};
  EXPECT_DEATH(animate_nodes(std::vector{animation}, 0.0f, nodes, cursors),
               "index out of bounds: animation binding translation spline 1 of 1");
  animation.bindings = {{0, 0, kChannelRotation}};
  EXPECT_DEATH(animate_nodes(std::vector{animation}, 0.0f, nodes, cursors),
               "index out of bounds: animation binding rotation spline 0 of 0");
  animation.translations[0] = Vec3Spline{};
  animation.bindings = {{0, 0, 0}};
  EXPECT_DEATH(animate_nodes(std::vector{animation}, 0.0f, nodes, cursors), "no value");
}

}  // namespace
