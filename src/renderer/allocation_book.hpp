#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The free ranges of one memory block: first fit with alignment, neighbouring
// free ranges merged on release.
class RangeAllocator {
 public:
  explicit RangeAllocator(uint64_t size);

  // The offset of a new range of `size` bytes aligned to `alignment` (a power of
  // two; 0 counts as 1), or nothing when no free range can hold it.
  std::optional<uint64_t> allocate(uint64_t size, uint64_t alignment);
  // Returns a range given out by `allocate`.
  void free(uint64_t offset, uint64_t size);

  uint64_t size() const { return size_; }
  uint64_t free_bytes() const;
  bool empty() const { return free_bytes() == size_; }
  const std::map<uint64_t, uint64_t>& free_ranges() const { return free_; }

 private:
  uint64_t size_;
  std::map<uint64_t, uint64_t> free_;  // offset -> size
};

// Resources of one memory type share a block only when they agree on linearity:
// keeping linear and optimal resources apart means bufferImageGranularity never
// has to be honoured between neighbours. Mapped (host-visible) and unmapped blocks
// are kept apart too: one memory type may serve both locations, and a mapped
// allocation must never be placed in a block that has no host mapping.
struct BlockKind {
  uint32_t memory_type = 0;
  bool linear = true;
  bool mapped = false;
  bool operator==(const BlockKind&) const = default;
};

struct Placement {
  uint64_t allocation_id = 0;
  uint32_t block = 0;
  uint64_t offset = 0;
};

struct LiveAllocation {
  uint64_t id = 0;
  std::string name;
  uint32_t block = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
};

struct ReleasedAllocation {
  uint32_t block = 0;
  bool block_empty = false;  // the block holds nothing any more and may be returned
};

// The bookkeeping of the GPU memory allocator, free of any Vulkan call: which
// blocks exist, which ranges of them are taken, and by which named allocation.
class AllocationBook {
 public:
  // A place for `size` bytes in an existing block of the kind, recorded under
  // `name`; nothing when no block has room (the caller then adds a block).
  std::optional<Placement> allocate(BlockKind kind, uint64_t size, uint64_t alignment, std::string name);
  // Records a new empty block and returns its number; numbers of removed blocks are reused.
  uint32_t add_block(BlockKind kind, uint64_t size);
  // Forgets an empty block.
  void remove_block(uint32_t block);
  // Takes an allocation back; nothing when the id is not live (a double free).
  std::optional<ReleasedAllocation> release(uint64_t allocation_id);

  // Allocations not yet released, in the order they were made: the leak report.
  std::vector<LiveAllocation> live_allocations() const;
  // Numbers of the blocks that exist.
  std::vector<uint32_t> blocks() const;
  std::optional<BlockKind> block_kind(uint32_t block) const;
  const RangeAllocator* block_ranges(uint32_t block) const;

 private:
  struct Block {
    BlockKind kind;
    RangeAllocator ranges;
  };
  std::vector<std::optional<Block>> blocks_;
  std::map<uint64_t, LiveAllocation> live_;
  uint64_t next_id_ = 1;
};

// Size of a new block for one request: the usual block size, or the request
// itself when it is larger. Heaps of 1 GiB or less get blocks of an eighth of
// the heap so that a few blocks never exhaust them.
uint64_t new_block_size(uint64_t request_size, uint64_t heap_size);

constexpr uint64_t kDefaultBlockSize = 64ull << 20;
