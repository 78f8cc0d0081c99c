#include "model/scene_checks.hpp"

#include <gtest/gtest.h>

namespace {

std::vector<NodeRecord> nodes_with_parents(std::initializer_list<uint32_t> parents) {
  std::vector<NodeRecord> nodes;
  for (uint32_t parent : parents) {
    NodeRecord node{};
    node.parent = parent;
    nodes.push_back(node);
  }
  return nodes;
}

}  // namespace

TEST(ParentLinks, AForestIsAccepted) {
  EXPECT_TRUE(check_parent_links(nodes_with_parents({kNoParent, 0, 0, 2, kNoParent, 4})).ok());
  EXPECT_TRUE(check_parent_links(nodes_with_parents({3, 3, kNoParent, 2})).ok());
  EXPECT_TRUE(check_parent_links({}).ok());
}

TEST(ParentLinks, ALinkPastTheNodesOrACycleIsRefused) {
  struct Case {
    std::vector<NodeRecord> nodes;
    const char* message;
  };
  const Case cases[] = {
      {nodes_with_parents({kNoParent, 2}), "Scene node 1 has the parent 2, beyond the 2 nodes of the scene"},
      {nodes_with_parents({0}), "The parent links of scene node 0 form a cycle"},
      {nodes_with_parents({kNoParent, 3, 1, 2}), "form a cycle"},
      {nodes_with_parents({1, 2, 0, kNoParent}), "form a cycle"},
  };
  for (const Case& c : cases) {
    const Result<void> checked = check_parent_links(c.nodes);
    ASSERT_FALSE(checked.ok()) << c.message;
    EXPECT_NE(checked.error().message.find(c.message), std::string::npos) << checked.error().message;
  }
}

TEST(FrameDataWorstCase, CountsConstantsMaterialsAndInstancesPerPath) {
  const RangeRecord ranges[] = {{0, 5, 0, 0}, {5, 2, 1, 0}};
  const size_t primitives[] = {3, 1};
  // Indexed: 408 + 2 x 16, then 128 per instance.
  EXPECT_EQ(frame_data_worst_case(ranges, primitives, 2, false), 408u + 32u + 7u * 128u);
  // Mesh shaders: a header and the instances again for every primitive.
  EXPECT_EQ(frame_data_worst_case(ranges, primitives, 2, true), 408u + 32u + 3u * (16u + 5u * 128u) + (16u + 2u * 128u));
  const RangeRecord stray[] = {{0, 4, 9, 0}};
  EXPECT_EQ(frame_data_worst_case(stray, primitives, 1, true), 424u);
}

TEST(FrameDataWorstCase, ASceneThatPassesTheSlotIsRefusedWithBothNumbers) {
  EXPECT_TRUE(check_frame_data_fits(0x800000).ok());
  const Result<void> refused = check_frame_data_fits(0x800001);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message,
            "The scene needs up to 8388609 bytes of frame data, more than the 8388608 bytes of a frame slot");
  const RangeRecord crowd[] = {{0, 65536, 0, 0}};
  const size_t primitives[] = {1};
  EXPECT_FALSE(check_frame_data_fits(frame_data_worst_case(crowd, primitives, 1, false)).ok());
}
