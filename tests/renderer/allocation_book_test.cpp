/*
 * Exercises a first-fit range allocator and the book built on it. RangeAllocator hands out aligned
 * offsets, keeps alignment padding as a free range of its own and merges freed neighbours.
 * AllocationBook serves each request only from a block of exactly the same kind and tracks named
 * allocations by id, so that each can be released once and the live ones listed. new_block_size
 * chooses a new block's size from the request and the heap size.
 */
#include "renderer/allocation_book.hpp"

#include <gtest/gtest.h>

namespace {

TEST(RangeAllocator, FirstFitWithAlignmentKeepsThePaddingFree) {
  RangeAllocator ranges(1024);
  EXPECT_EQ(ranges.allocate(10, 1), 0u);
  EXPECT_EQ(ranges.allocate(100, 256), 256u);  // bytes 10..255 stay free
  // First fit: the free range at 10 aligns to 12, and 12 + 200 = 212 still ends before the
  // allocation at 256.
  EXPECT_EQ(ranges.allocate(200, 4), 12u);     // fits into the padding
  EXPECT_EQ(ranges.free_bytes(), 1024u - 310u);
  // 714 bytes are free but split into 2 at 10..11, 44 at 212..255 and 668 from 356, so 700 fails,
  // 668 fits, and the two-byte gap still serves a one-byte request.
  EXPECT_EQ(ranges.allocate(700, 1), std::nullopt);
  EXPECT_EQ(ranges.allocate(668, 1), 356u);
  EXPECT_EQ(ranges.allocate(1, 1), 10u);
}

TEST(RangeAllocator, FreedNeighboursMergeBackIntoOneRange) {
  RangeAllocator ranges(300);
  const auto a = ranges.allocate(100, 1);
  const auto b = ranges.allocate(100, 1);
  const auto c = ranges.allocate(100, 1);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(ranges.allocate(1, 1), std::nullopt);
  ranges.free(*a, 100);
  ranges.free(*c, 100);
  // Freeing a and c leaves two separate 100-byte ranges, because b still sits between them.
  EXPECT_EQ(ranges.free_ranges().size(), 2u);
  EXPECT_EQ(ranges.allocate(150, 1), std::nullopt);  // free, but not in one piece
  ranges.free(*b, 100);
  // Freeing b joins both neighbours into one range covering the whole capacity.
  EXPECT_TRUE(ranges.empty());
  ASSERT_EQ(ranges.free_ranges().size(), 1u);
  EXPECT_EQ(ranges.allocate(300, 1), 0u);
}

TEST(RangeAllocator, RejectsWhatDoesNotFitAfterAlignment) {
  RangeAllocator ranges(256);
  EXPECT_EQ(ranges.allocate(1, 1), 0u);
  EXPECT_EQ(ranges.allocate(200, 128), std::nullopt);  // 128 + 200 > 256
  EXPECT_EQ(ranges.allocate(128, 128), 128u);
  // The zero-byte request takes the first free offset, 1, right after the one-byte allocation.
  EXPECT_EQ(ranges.allocate(0, 0), 1u);  // alignment 0 counts as 1
}

TEST(AllocationBook, KeepsLinearAndOptimalResourcesInSeparateBlocks) {
  AllocationBook book;
  const BlockKind linear{2, true};
  const BlockKind optimal{2, false};
  const uint32_t linear_block = book.add_block(linear, 1 << 20);
  // With only the first kind's block present, a request of the other kind fails rather than
  // borrowing that block.
  EXPECT_EQ(book.allocate(optimal, 64, 64, "Depth Buffer"), std::nullopt);
  const uint32_t optimal_block = book.add_block(optimal, 1 << 20);
  const auto image = book.allocate(optimal, 64, 64, "Depth Buffer");
  const auto buffer = book.allocate(linear, 64, 64, "Constant Data");
  ASSERT_TRUE(image && buffer);
  EXPECT_EQ(image->block, optimal_block);
  EXPECT_EQ(buffer->block, linear_block);
  EXPECT_NE(image->allocation_id, buffer->allocation_id);
  // A kind with no block of its own gets nothing.
  EXPECT_EQ(book.allocate(BlockKind{3, true}, 64, 64, "other type"), std::nullopt);
}

TEST(AllocationBook, KeepsMappedAndUnmappedBlocksOfOneTypeApart) {
  AllocationBook book;
  const BlockKind gpu_only{0, true, false};
  const BlockKind cpu_to_gpu{0, true, true};
  const uint32_t unmapped = book.add_block(gpu_only, 1 << 20);
  // Kinds that differ only in their third value are kept as far apart as different types.
  EXPECT_EQ(book.allocate(cpu_to_gpu, 64, 16, "Scratch Upload Buffer"), std::nullopt);
  const uint32_t mapped = book.add_block(cpu_to_gpu, 1 << 20);
  const auto upload = book.allocate(cpu_to_gpu, 64, 16, "Scratch Upload Buffer");
  const auto mesh = book.allocate(gpu_only, 64, 16, "Mesh Buffer");
  ASSERT_TRUE(upload && mesh);
  EXPECT_EQ(upload->block, mapped);
  EXPECT_EQ(mesh->block, unmapped);
}

TEST(AllocationBook, ReleaseReportsEmptyBlocksAndRefusesDoubleFrees) {
  AllocationBook book;
  const BlockKind kind{0, true};
  const uint32_t block = book.add_block(kind, 1000);
  const auto a = book.allocate(kind, 100, 16, "A");
  const auto b = book.allocate(kind, 100, 16, "B");
  ASSERT_TRUE(a && b);

  const auto first = book.release(a->allocation_id);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->block, block);
  EXPECT_FALSE(first->block_empty);
  // Releasing the same id a second time finds nothing.
  EXPECT_EQ(book.release(a->allocation_id), std::nullopt);

  const auto second = book.release(b->allocation_id);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->block_empty);
  // After removal the book holds no blocks, so the same kind then gets nothing until a block is
  // added.
  book.remove_block(block);
  EXPECT_TRUE(book.blocks().empty());
  EXPECT_EQ(book.allocate(kind, 1, 1, "C"), std::nullopt);
  EXPECT_EQ(book.add_block(kind, 1000), block);  // the number is reused
}

TEST(AllocationBook, LeakReportListsLiveAllocationsByNameInOrder) {
  AllocationBook book;
  const BlockKind kind{1, false};
  book.add_block(kind, 4096);
  const auto depth = book.allocate(kind, 512, 256, "Depth Buffer");
  const auto atlas = book.allocate(kind, 0, 1, "Font Atlas Image");
  const auto model = book.allocate(kind, 100, 4, "Model Image");
  ASSERT_TRUE(depth && atlas && model);
  ASSERT_TRUE(book.release(atlas->allocation_id));

  // The released atlas is left out; the remaining entries keep allocation order with their names,
  // sizes and offsets.
  const auto leaks = book.live_allocations();
  ASSERT_EQ(leaks.size(), 2u);
  EXPECT_EQ(leaks[0].name, "Depth Buffer");
  EXPECT_EQ(leaks[0].size, 512u);
  EXPECT_EQ(leaks[1].name, "Model Image");
  EXPECT_EQ(leaks[1].offset, model->offset);
}

TEST(AllocationBook, ZeroSizedAllocationsGetTheirOwnRange) {
  AllocationBook book;
  const BlockKind kind{0, true};
  book.add_block(kind, 16);
  const auto a = book.allocate(kind, 0, 1, "a");
  const auto b = book.allocate(kind, 0, 1, "b");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->offset, b->offset);
}

TEST(NewBlockSize, UsualSizeLargeRequestsAndSmallHeaps) {
  // A small request on an 8 GiB heap gets the default size and a 100 MiB request gets exactly 100
  // MiB; on a 256 MiB heap a small request gets 32 MiB and a 40 MiB request gets 40 MiB.
  EXPECT_EQ(new_block_size(1024, 8ull << 30), kDefaultBlockSize);
  EXPECT_EQ(new_block_size(100ull << 20, 8ull << 30), 100ull << 20);
  EXPECT_EQ(new_block_size(1024, 256ull << 20), 32ull << 20);
  EXPECT_EQ(new_block_size(40ull << 20, 256ull << 20), 40ull << 20);
}

}  // namespace
