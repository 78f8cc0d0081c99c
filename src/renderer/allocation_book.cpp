/*
 * Keeps the books for suballocating GPU memory blocks. RangeAllocator holds one block's free byte
 * ranges as a map from offset to length, first-fit placing requests and merging neighbours back on
 * free. AllocationBook keeps blocks by kind in slots, records each placement under a fresh id with
 * its block, offset and reserved size, and on release returns those bytes to the block. A removed
 * block's slot is reused by the next add_block, so an index can name a different block later.
 * new_block_size picks how big a new block should be.
 */
#include "renderer/allocation_book.hpp"

#include <algorithm>

RangeAllocator::RangeAllocator(uint64_t size) : size_(size) {
  // A block of size 0 starts with no free range, so every request on it fails.
  if (size > 0) free_.emplace(0, size);
}

std::optional<uint64_t> RangeAllocator::allocate(uint64_t size, uint64_t alignment) {
  if (alignment == 0) alignment = 1;
  // First fit: free ranges are tried in offset order and the first one that holds the aligned
  // request wins.
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    const uint64_t start = it->first;
    const uint64_t end = start + it->second;
    // For a power-of-two alignment this rounds up: start 100 with alignment 64 gives 128.
    const uint64_t aligned = (start + alignment - 1) & ~(alignment - 1);
    // aligned < start catches the rounding wrapping past 2^64; aligned > end means the range ends
    // before the alignment point.
    if (aligned < start || aligned > end || end - aligned < size) continue;
    free_.erase(it);
    if (aligned > start) free_.emplace(start, aligned - start);
    // Example: free [100, 400), size 50, alignment 64 returns 128 and leaves [100, 128) and [178,
    // 400) free.
    if (end > aligned + size) free_.emplace(aligned + size, end - (aligned + size));
    return aligned;
  }
  return std::nullopt;
}

void RangeAllocator::free(uint64_t offset, uint64_t size) {
  if (size == 0) return;
  uint64_t start = offset;
  uint64_t end = offset + size;
  auto next = free_.lower_bound(start);
  // next is the first free range at or after start, so the range before it is the only one that
  // can end exactly at start.
  if (next != free_.begin()) {
    auto previous = std::prev(next);
    if (previous->first + previous->second == start) {
      start = previous->first;
      free_.erase(previous);
    }
  }
  if (next != free_.end() && next->first == end) {
    end = next->first + next->second;
    free_.erase(next);
  }
  // Example: with [0, 10) and [20, 30) free, freeing 10 bytes at 10 leaves the single range [0,
  // 30).
  free_.emplace(start, end - start);
}

uint64_t RangeAllocator::free_bytes() const {
  uint64_t total = 0;
  for (const auto& [offset, size] : free_) total += size;
  return total;
}

std::optional<Placement> AllocationBook::allocate(BlockKind kind, uint64_t size, uint64_t alignment,
                                                  std::string name) {
  // A zero-sized request still takes one byte so that every allocation has its own range.
  const uint64_t reserved = std::max<uint64_t>(size, 1);
  // Only blocks of the requested kind are tried, in index order; nullopt leaves it to the caller
  // to add a block.
  for (uint32_t index = 0; index < blocks_.size(); ++index) {
    auto& block = blocks_[index];
    if (!block || !(block->kind == kind)) continue;
    if (auto offset = block->ranges.allocate(reserved, alignment)) {
      const uint64_t id = next_id_++;
      // The reserved size, not the requested one, is recorded so that release frees exactly the
      // bytes that were taken.
      live_.emplace(id, LiveAllocation{id, std::move(name), index, *offset, reserved});
      return Placement{id, index, *offset};
    }
  }
  return std::nullopt;
}

uint32_t AllocationBook::add_block(BlockKind kind, uint64_t size) {
  // The first emptied slot is reused before the list grows.
  for (uint32_t index = 0; index < blocks_.size(); ++index) {
    if (!blocks_[index]) {
      blocks_[index] = Block{kind, RangeAllocator(size)};
      return index;
    }
  }
  blocks_.push_back(Block{kind, RangeAllocator(size)});
  return static_cast<uint32_t>(blocks_.size() - 1);
}

void AllocationBook::remove_block(uint32_t block) {
  if (block < blocks_.size()) blocks_[block].reset();
}

std::optional<ReleasedAllocation> AllocationBook::release(uint64_t allocation_id) {
  auto it = live_.find(allocation_id);
  if (it == live_.end()) return std::nullopt;
  // Copied out before the erase, which would otherwise drop the entry it is read from.
  const LiveAllocation allocation = it->second;
  live_.erase(it);
  auto& block = blocks_[allocation.block];
  block->ranges.free(allocation.offset, allocation.size);
  // Along with the block index, reports the block's empty() state after the free.
  return ReleasedAllocation{allocation.block, block->ranges.empty()};
}

std::vector<LiveAllocation> AllocationBook::live_allocations() const {
  std::vector<LiveAllocation> result;
  for (const auto& [id, allocation] : live_) result.push_back(allocation);
  return result;
}

std::vector<uint32_t> AllocationBook::blocks() const {
  std::vector<uint32_t> result;
  for (uint32_t index = 0; index < blocks_.size(); ++index) {
    if (blocks_[index]) result.push_back(index);
  }
  return result;
}

std::optional<BlockKind> AllocationBook::block_kind(uint32_t block) const {
  if (block >= blocks_.size() || !blocks_[block]) return std::nullopt;
  return blocks_[block]->kind;
}

const RangeAllocator* AllocationBook::block_ranges(uint32_t block) const {
  if (block >= blocks_.size() || !blocks_[block]) return nullptr;
  return &blocks_[block]->ranges;
}

uint64_t new_block_size(uint64_t request_size, uint64_t heap_size) {
  uint64_t usual = kDefaultBlockSize;
  // On heaps of at most 1 GiB the usual size is cut to an eighth of the heap: a 256 MiB heap gives
  // at most 32 MiB. A request larger than the usual size gets a block of exactly its own size.
  if (heap_size <= (1ull << 30)) usual = std::min(usual, heap_size / 8);
  return std::max(usual, request_size);
}
