/*
 * Checks barrier_list and with_scope. barrier_list calls the given maker once per index, in order,
 * and writes the shared scope's source and destination stage and access masks onto each result.
 * with_scope does the same for a single barrier and keeps its other fields.
 */
#include "renderer/barrier_list.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr BarrierScope kScope{VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                              VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, VK_ACCESS_2_SHADER_READ_BIT};

// Serves both buffer and image barriers, since both carry the same four mask fields.
template <class Barrier>
void expect_scope(const Barrier& barrier) {
  EXPECT_EQ(barrier.srcStageMask, kScope.src_stage);
  EXPECT_EQ(barrier.srcAccessMask, kScope.src_access);
  EXPECT_EQ(barrier.dstStageMask, kScope.dst_stage);
  EXPECT_EQ(barrier.dstAccessMask, kScope.dst_access);
}

TEST(BarrierList, OneBarrierPerElementInOrderEachWithTheScopeAndItsOwnResource) {
  // Each maker result names its own buffer, 0x10 + i, so the loop below checks both the count and
  // the order.
  const auto buffers = barrier_list(3, kScope, [](size_t i) {
    VkBufferMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2;
    barrier.buffer = reinterpret_cast<VkBuffer>(uintptr_t{0x10 + i});
    barrier.size = VK_WHOLE_SIZE;
    return barrier;
  });
  ASSERT_EQ(buffers.size(), 3u);
  for (size_t i = 0; i < buffers.size(); ++i) {
    EXPECT_EQ(buffers[i].buffer, reinterpret_cast<VkBuffer>(uintptr_t{0x10 + i}));
    EXPECT_EQ(buffers[i].size, VK_WHOLE_SIZE);
    expect_scope(buffers[i]);
  }

  const auto images = barrier_list(2, kScope, [](size_t i) {
    VkImageMemoryBarrier2 barrier{};
    barrier.image = reinterpret_cast<VkImage>(uintptr_t{0x20 + i});
    barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
    return barrier;
  });
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[1].image, reinterpret_cast<VkImage>(uintptr_t{0x21}));
  EXPECT_EQ(images[1].newLayout, VK_IMAGE_LAYOUT_GENERAL);
  expect_scope(images[1]);

  EXPECT_TRUE(barrier_list(0, kScope, [](size_t) { return VkBufferMemoryBarrier2{}; }).empty());
}

TEST(BarrierList, TheScopeReplacesWhateverMasksTheBarrierCarried) {
  VkBufferMemoryBarrier2 barrier{};
  // Every mask starts at a value unlike the scope's, so matching the scope shows each was
  // overwritten, while the offset shows the other fields survive.
  barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
  barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT;
  barrier.offset = 64;
  const VkBufferMemoryBarrier2 scoped = with_scope(barrier, kScope);
  expect_scope(scoped);
  EXPECT_EQ(scoped.offset, 64u);
}

}  // namespace
