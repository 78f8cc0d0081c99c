/*
 * Tests the per-frame scene update. It covers instance lists and draw records built from ranges
 * over an index list, and world matrices kept between frames that must still match a fresh walk to
 * the root bit for bit at any music time. It also covers the scene version that decides whether
 * kept state is reused. walk_to_root and same_bits from the fixtures are the reference, and
 * animations_of turns a Graph's bindings into splines so each shape can be replayed at many times.
 */
#include "scene/scene_update.hpp"

#include "scene/node_animation.hpp"

#include "scene_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace {

TEST(SceneUpdate, InstancesFollowTheRangesAndTheirIndexEntries) {
  // Node 1 is a child of node 0, so its world translation (1, 2, 0) is the sum of both. Node 0
  // itself is never listed as an instance and is reached only as a parent.
  std::vector<NodeRecord> nodes = {node(kNoParent, {1, 0, 0}), node(0, {0, 2, 0}), node(kNoParent, {0, 0, 3})};
  // The expectations read each record as start, count and mesh. The first range takes
  // index_list[1..3) = {1, 1}, the second takes index_list[0..3) = {2, 1, 1}, overlapping the
  // first, and the third is empty.
  const std::vector<RangeRecord> ranges = {{1, 2, 4, 0}, {0, 3, 1, 0}, {3, 0, 0, 0}};
  const std::vector<uint32_t> index_list = {2, 1, 1, 0};
  WorldMatrices worlds;
  reset_world_matrices(worlds, nodes, {});
  std::vector<uint32_t> instances;
  std::vector<DrawRecord> draws;
  build_instances(ranges, index_list, nodes, worlds, instances, draws);
  // Instances are the ranges' index entries concatenated in range order, with duplicates kept.
  EXPECT_EQ(instances, (std::vector<uint32_t>{1, 1, 2, 1, 1}));
  // Each instance's world matrix is ready.
  EXPECT_EQ(worlds.matrices[1][3], glm::vec4(1, 2, 0, 1));
  EXPECT_EQ(worlds.matrices[2][3], glm::vec4(0, 0, 3, 1));
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].mesh, 4u);
  EXPECT_EQ(draws[0].first_instance, 0u);
  EXPECT_EQ(draws[0].instance_count, 2u);
  // Each draw's first_instance is the running sum of the counts before it: 0, 2, then 5. An empty
  // range still gets a draw record, whose first_instance sits at the end of the list.
  EXPECT_EQ(draws[1].first_instance, 2u);
  EXPECT_EQ(draws[1].instance_count, 3u);
  EXPECT_EQ(draws[2].first_instance, 5u);
  EXPECT_EQ(draws[2].instance_count, 0u);
}

TEST(SceneUpdate, InstancesStopOnARangePastTheIndexList) {
  std::vector<NodeRecord> nodes = {node(kNoParent)};
  WorldMatrices worlds;
  reset_world_matrices(worlds, nodes, {});
  std::vector<uint32_t> instances;
  std::vector<DrawRecord> draws;
  const std::vector<uint32_t> index_list = {0, 0};
  EXPECT_DEATH(build_instances(std::vector<RangeRecord>{{1, 2, 0, 0}}, index_list, nodes, worlds, instances, draws),
               "index out of bounds: mesh instance range end 3 of 2");
  // The end 0xFFFFFFFF + 2 is reported as 4294967297, so the sum is formed wider than 32 bits
  // rather than wrapping to 1 and passing the bound.
  EXPECT_DEATH(build_instances(std::vector<RangeRecord>{{0xFFFFFFFFu, 2, 0, 0}}, index_list, nodes, worlds,
                               instances, draws),
               "range end 4294967297 of 2");
  // The range itself fits the one-entry list, but the entry it selects names node 5 of a one-node
  // scene.
  const std::vector<uint32_t> bad_node = {5};
  EXPECT_DEATH(build_instances(std::vector<RangeRecord>{{0, 1, 0, 0}}, bad_node, nodes, worlds, instances, draws),
               "index out of bounds: scene node 5 of 1");
}

TEST(SceneUpdate, UpdateSceneReusesItsListsAndClearsThemWithoutAScene) {
  const std::vector<NodeRecord> nodes = {node(kNoParent, {1, 0, 0}), node(0, {0, 1, 0})};
  const std::vector<RangeRecord> ranges = {{0, 2, 0, 0}};
  const std::vector<uint32_t> index_list = {1, 1};
  ModelAnimation animation;
  // Node 0's translation runs linearly from 0 at t = 0 to 10 at t = 10, so at time t its x equals
  // t, replacing the record's own 1.
  animation.translations.push_back(vec3_spline({{0, {0, 0, 0}}, {10, {10, 0, 0}}}));
  // The binding fields are node 0, spline 0 and property 0, which is the property that takes a
  // translation spline.
  animation.bindings = {{0, 0, 0}};
  const std::vector<ModelAnimation> animations = {animation};
  // The final 1 is the scene version, and it stays the same in every call below.
  const SceneInputs scene{nodes, ranges, index_list, animations, 1};

  FrameLists lists;
  update_scene(scene, 5.0f, lists);
  ASSERT_EQ(lists.instance_nodes, (std::vector<uint32_t>{1, 1}));
  // At t = 5 node 0 sits at (5, 0, 0), and node 1 adds its own (0, 1, 0).
  EXPECT_EQ(instance_list(lists).worlds[1][3], glm::vec4(5, 1, 0, 1));
  EXPECT_EQ(nodes[0].translation[0], 1.0f);  // the scene's own records never change
  update_scene(scene, 2.0f, lists);
  EXPECT_EQ(lists.instance_nodes.size(), 2u);
  EXPECT_EQ(instance_list(lists).worlds[1][3], glm::vec4(2, 1, 0, 1));
  // Music that jumps back lands in the earlier segment, whatever the cursor says.
  update_scene(scene, 9.5f, lists);
  update_scene(scene, 0.5f, lists);
  EXPECT_EQ(instance_list(lists).worlds[1][3], glm::vec4(0.5f, 1, 0, 1));
  clear_scene(lists);
  EXPECT_TRUE(lists.animated_nodes.empty());
  EXPECT_TRUE(lists.instance_nodes.empty());
  EXPECT_TRUE(lists.draw_records.empty());
}

// A scene and its animations, the instances shown by one range.
struct Graph {
  std::string name;
  std::vector<NodeRecord> nodes;
  std::vector<std::vector<AnimationBinding>> animations;  // per animation, the nodes and properties it drives
  // Node indices of the single range's index list, where repeats are allowed.
  std::vector<uint32_t> instances;
};

// Awkward values so that a matrix computed another way shows in its bits.
NodeRecord awkward(uint32_t parent, float seed) {
  // The quaternion (sin seed, 0.3, cos 1.3 seed, 0.9) is not normalised and the scale is uneven,
  // so nearly every entry of a local matrix is non-trivial.
  return node(parent, {0.3f * seed, -1.7f + seed, 0.05f * seed * seed},
              {std::sin(seed), 0.3f, std::cos(1.3f * seed), 0.9f}, {1.0f + 0.1f * seed, 0.97f, 1.3f});
}

// Every binding gets its own spline in the list for its property, and its spline field is set to
// that spline's position, so the middle value of a Graph binding is never read. phase grows by
// 0.37 per binding across all animations, so no two splines carry the same values.
std::vector<ModelAnimation> animations_of(const Graph& graph) {
  std::vector<ModelAnimation> animations;
  float phase = 0.0f;
  for (const auto& bindings : graph.animations) {
    ModelAnimation& animation = animations.emplace_back();
    for (const AnimationBinding& binding : bindings) {
      phase += 0.37f;
      uint32_t spline = 0;
      if (binding.property == kChannelRotation) {
        spline = uint32_t(animation.rotations.size());
        animation.rotations.push_back(quat_spline({{0, glm::quat(0.9f, 0.1f, phase, 0.2f)},
                                                   {2, glm::quat(0.2f, -phase, 0.5f, 0.7f)},
                                                   {4, glm::quat(0.6f, 0.3f, 0.1f, -phase)}}));
      } else if (binding.property == kChannelScale) {
        spline = uint32_t(animation.scales.size());
        animation.scales.push_back(vec3_spline({{0, {1, 1, 1}}, {3, {phase, 2, 0.5f}}}));
      } else {
        spline = uint32_t(animation.translations.size());
        animation.translations.push_back(vec3_spline({{0, {0, 0, 0}}, {1, {phase, -1, 2}}, {5, {3, phase, -2}}}));
      }
      animation.bindings.push_back({binding.node, spline, binding.property});
    }
  }
  return animations;
}

// Every world matrix of the scene at t, from a fresh copy of the nodes walked to the root.
std::vector<glm::mat4> fresh_worlds(const Graph& graph, std::span<const ModelAnimation> animations, float t) {
  // The nodes are copied, so the Graph keeps its original values for the next time.
  std::vector<NodeRecord> nodes = graph.nodes;
  AnimationPlayback playback;
  prepare_playback(animations, playback);
  animate_nodes(animations, playback, t, nodes);
  std::vector<glm::mat4> worlds;
  for (uint32_t k = 0; k < nodes.size(); ++k) worlds.push_back(walk_to_root(nodes, k));
  return worlds;
}

// Property 0 is translation, as the earlier binding {0, 0, 0} shows with its translation spline;
// the else branch of animations_of handles it.
constexpr uint32_t kT = 0, kR = kChannelRotation, kS = kChannelScale;

// The instance lists leave some nodes out, so those nodes are computed only as parents or when
// world_matrix is asked for them afterwards.
const Graph kGraphs[] = {
    {"still forest", {awkward(kNoParent, 1), awkward(0, 2), awkward(1, 3), awkward(kNoParent, 4), awkward(3, 5)},
     {}, {2, 4, 2}},
    {"driven root above still children", {awkward(kNoParent, 1), awkward(0, 2), awkward(1, 3), awkward(kNoParent, 4)},
     {{{0, 0, kT}, {0, 0, kR}}}, {2, 1, 3}},
    {"still root, driven middle, still leaf and sibling",
     {awkward(kNoParent, 1), awkward(0, 2), awkward(1, 3), awkward(0, 4)}, {{{1, 0, kR}, {1, 0, kS}}}, {2, 3}},
    {"children listed before their parents",
     {awkward(2, 1), awkward(0, 2), awkward(kNoParent, 3), awkward(1, 4), awkward(kNoParent, 5), awkward(4, 6)},
     {{{2, 0, kT}}}, {3, 5, 0}},
    {"two animations on one node, the later wins",
     {awkward(kNoParent, 1), awkward(0, 2), awkward(1, 3), awkward(1, 4)}, {{{1, 0, kT}}, {{1, 0, kT}, {2, 0, kS}}},
     {2, 3}},
    {"driven leaf below a deep still chain",
     {awkward(kNoParent, 1), awkward(0, 2), awkward(1, 3), awkward(2, 4), awkward(3, 5), awkward(4, 6), awkward(4, 7)},
     {{{5, 0, kR}}}, {5, 6}},
};

TEST(SceneUpdate, KeptMatricesAreBitIdenticalToAFreshWalkEveryFrame) {
  for (const Graph& graph : kGraphs) {
    SCOPED_TRACE(graph.name);
    const std::vector<ModelAnimation> animations = animations_of(graph);
    const std::vector<RangeRecord> ranges = {{0, uint32_t(graph.instances.size()), 0, 0}};
    // The version stays 7 over every frame of one graph, so each later frame is an update of the
    // same scene.
    const SceneInputs scene{graph.nodes, ranges, graph.instances, animations, 7};
    FrameLists lists;
    // Forward, backward and repeated music times.
    for (const float t : {0.0f, 0.7f, 2.5f, 2.5f, 1.2f, 4.9f, 0.1f}) {
      update_scene(scene, t, lists);
      const std::vector<glm::mat4> expected = fresh_worlds(graph, animations, t);
      ASSERT_EQ(lists.instance_nodes, graph.instances);
      for (const uint32_t k : lists.instance_nodes) {
        EXPECT_TRUE(same_bits(instance_list(lists).worlds[k], expected[k])) << "instance node " << k << " at " << t;
      }
      // Nodes no instance shows, asked for afterwards as the camera is.
      for (uint32_t k = uint32_t(graph.nodes.size()); k-- > 0;) {
        EXPECT_TRUE(same_bits(world_matrix(lists.worlds, lists.animated_nodes, k), expected[k]))
            << "node " << k << " at " << t;
      }
    }
  }
}

TEST(SceneUpdate, ANewSceneVersionStartsOver) {
  const Graph& first = kGraphs[1];
  // The parents, animations and instances stay the same and only the values differ, so any matrix
  // kept from version 1 would show in the bits.
  Graph second = first;
  second.name = "the same graph with other values";
  for (size_t k = 0; k < second.nodes.size(); ++k) second.nodes[k] = awkward(first.nodes[k].parent, 9.0f + float(k));
  const std::vector<RangeRecord> ranges = {{0, uint32_t(first.instances.size()), 0, 0}};
  const std::vector<ModelAnimation> animations = animations_of(first);
  FrameLists lists;
  update_scene(SceneInputs{first.nodes, ranges, first.instances, animations, 1}, 0.5f, lists);
  // Version 2 differs from version 1, so this call has to produce second's values.
  update_scene(SceneInputs{second.nodes, ranges, second.instances, animations, 2}, 0.5f, lists);
  const std::vector<glm::mat4> expected = fresh_worlds(second, animations, 0.5f);
  for (uint32_t k = 0; k < second.nodes.size(); ++k) {
    EXPECT_TRUE(same_bits(world_matrix(lists.worlds, lists.animated_nodes, k), expected[k])) << "node " << k;
  }
  // Two calls return different values, so a freshly taken version never equals the one before it.
  EXPECT_NE(new_scene_version(), new_scene_version());
  // Without a scene nothing is kept: the next scene starts over whatever its version.
  clear_scene(lists);
  // Version 2 is the one the previous scene carried, yet after clear_scene the first graph's
  // values must come back.
  update_scene(SceneInputs{first.nodes, ranges, first.instances, animations, 2}, 0.5f, lists);
  EXPECT_TRUE(same_bits(world_matrix(lists.worlds, lists.animated_nodes, 2), fresh_worlds(first, animations, 0.5f)[2]));
}

}  // namespace
