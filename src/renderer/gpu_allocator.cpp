/*
 * Sub-allocates device memory: gpu_allocate ranks the memory types a request allows, asks the book
 * for a placement in an existing block of the same kind, and when none fits adds a block with
 * add_block and asks again. The book owns block numbers and placements, while `blocks` holds each
 * block's Vulkan memory and mapping under the same number, so add_block and free_block always
 * change both together. gpu_free hands the placement back and frees the block once the book
 * reports it empty. destroy_gpu_allocator releases whatever is still live and frees every
 * remaining block.
 */
#include "renderer/gpu_allocator.hpp"

#include "renderer/vk_check.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// The rank of a memory type for the location, lower is better; nothing when
// the type cannot serve it.
std::optional<int> memory_type_rank(VkMemoryPropertyFlags flags, MemoryLocation location) {
  // A type with either flag yields nothing whatever the location.
  constexpr VkMemoryPropertyFlags kNeverChosen = VK_MEMORY_PROPERTY_DEVICE_COHERENT_BIT_AMD |
                                                 VK_MEMORY_PROPERTY_PROTECTED_BIT;
  if (flags & kNeverChosen) return std::nullopt;
  const bool device_local = flags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  const bool host_visible = flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
  const bool coherent = flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  const bool cached = flags & VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
  switch (location) {
    case MemoryLocation::GpuOnly:
      // GpuOnly ranks device-local without host-visible 0, device-local with host-visible 1, and
      // every other type 2, so any type not excluded above can serve it.
      if (device_local) return host_visible ? 1 : 0;
      return 2;
    case MemoryLocation::CpuToGpu:
      if (!host_visible || !coherent) return std::nullopt;
      // Traced: device-local uncached 0, device-local cached 1, host-only uncached 2, host-only
      // cached 3.
      return (device_local ? 0 : 2) + (cached ? 1 : 0);
    case MemoryLocation::CpuReadWrite:
      if (!host_visible) return std::nullopt;
      // Traced: cached coherent 0, cached non-coherent 1, uncached coherent 2, uncached
      // non-coherent 3.
      return (cached ? 0 : 2) + (coherent ? 0 : 1);
  }
  return std::nullopt;
}

// The block size comes from new_block_size given the request and the heap's size; it can come out
// larger than the heap, hence the check below.
Result<uint32_t> add_block(GpuAllocator& allocator, BlockKind kind, VkDeviceSize request_size) {
  const uint32_t heap = allocator.memory_properties.memoryTypes[kind.memory_type].heapIndex;
  const VkDeviceSize heap_size = allocator.memory_properties.memoryHeaps[heap].size;
  const VkDeviceSize size = new_block_size(request_size, heap_size);
  // The device may not be asked for more than the heap holds.
  if (size > heap_size) {
    return Error("a block of " + std::to_string(size) + " bytes is larger than the heap (" +
                 std::to_string(heap_size) + " bytes)");
  }

  VkMemoryAllocateFlagsInfo flags_info{};
  flags_info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO;
  // Every block carries this flag, so a buffer with SHADER_DEVICE_ADDRESS usage can be placed in
  // any block.
  flags_info.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
  VkMemoryAllocateInfo allocate_info{};
  allocate_info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  allocate_info.pNext = &flags_info;
  allocate_info.allocationSize = size;
  allocate_info.memoryTypeIndex = kind.memory_type;

  GpuMemoryBlock block;
  block.size = size;
  VK_CHECK(allocator.vkAllocateMemory(allocator.device, &allocate_info, nullptr, &block.memory));
  if (kind.mapped) {
    // The whole block is mapped once; each allocation's host address is taken inside this mapping
    // by its offset.
    const VkResult mapped = allocator.vkMapMemory(allocator.device, block.memory, 0, VK_WHOLE_SIZE, 0, &block.mapped);
    if (mapped != VK_SUCCESS) {
      // The memory is given back so that a failed mapping leaves no block behind; the book is told
      // about a block only after this point.
      allocator.vkFreeMemory(allocator.device, block.memory, nullptr);
      return vk_error(mapped);
    }
  }

  // The book picks the number, which may lie past the end of `blocks` or name a slot emptied by
  // free_block, so the vector grows to reach it.
  const uint32_t number = allocator.book.add_block(kind, size);
  if (allocator.blocks.size() <= number) allocator.blocks.resize(number + 1);
  allocator.blocks[number] = block;
  set_debug_name(allocator.debug_names, block.memory,
                 "GPU Allocator Block " + std::to_string(number) + " (memory type " +
                     std::to_string(kind.memory_type) + (kind.mapped ? ", mapped" : "") +
                     (kind.linear ? ", linear)" : ", optimal)"));
  return number;
}

void free_block(GpuAllocator& allocator, uint32_t number) {
  GpuMemoryBlock& block = allocator.blocks[number];
  // Unmapped before the memory is freed; the slot is then reset so no stale handle stays under a
  // number the book may hand out again.
  if (block.mapped) allocator.vkUnmapMemory(allocator.device, block.memory);
  allocator.vkFreeMemory(allocator.device, block.memory, nullptr);
  block = GpuMemoryBlock{};
  allocator.book.remove_block(number);
}

}  // namespace

std::vector<uint32_t> memory_type_preferences(const VkPhysicalDeviceMemoryProperties& properties,
                                              uint32_t type_bits, MemoryLocation location) {
  std::vector<std::pair<int, uint32_t>> ranked;
  // The bound of 32 keeps the shift inside the 32 bits of `type_bits`.
  for (uint32_t index = 0; index < properties.memoryTypeCount && index < 32; ++index) {
    if (!(type_bits & (1u << index))) continue;
    if (auto rank = memory_type_rank(properties.memoryTypes[index].propertyFlags, location)) {
      ranked.emplace_back(*rank, index);
    }
  }
  // Stable, so equal ranks keep type order: for GpuOnly, types 0 (device-local), 1 (device-local,
  // host-visible) and 2 (device-local) rank 0, 1, 0 and come out as 0, 2, 1.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<uint32_t> types;
  for (const auto& [rank, index] : ranked) types.push_back(index);
  return types;
}

GpuAllocator create_gpu_allocator(const InstanceFunctions& instance, VkPhysicalDevice physical_device,
                                  const DeviceFunctions& device, const DebugNames& debug_names) {
  GpuAllocator allocator;
  allocator.device = device.handle;
  allocator.vkAllocateMemory = device.vkAllocateMemory;
  allocator.vkFreeMemory = device.vkFreeMemory;
  allocator.vkMapMemory = device.vkMapMemory;
  allocator.vkUnmapMemory = device.vkUnmapMemory;
  allocator.vkFlushMappedMemoryRanges = device.vkFlushMappedMemoryRanges;
  instance.vkGetPhysicalDeviceMemoryProperties(physical_device, &allocator.memory_properties);
  VkPhysicalDeviceProperties properties{};
  instance.vkGetPhysicalDeviceProperties(physical_device, &properties);
  // A floor of 1 keeps flush_range from dividing by zero.
  allocator.non_coherent_atom_size = std::max<VkDeviceSize>(properties.limits.nonCoherentAtomSize, 1);
  allocator.debug_names = debug_names;
  return allocator;
}

Result<GpuAllocation> gpu_allocate(GpuAllocator& allocator, const AllocationRequest& request) {
  const std::vector<uint32_t> types =
      memory_type_preferences(allocator.memory_properties, request.requirements.memoryTypeBits, request.location);
  if (types.empty()) return Error("No memory type for allocation " + request.name);

  // Mapping is part of the block kind, like `linear`, so mapped and unmapped allocations never
  // share a block.
  const bool mapped = request.location != MemoryLocation::GpuOnly;
  std::string tries;
  std::vector<uint32_t> failed_heaps;
  for (uint32_t memory_type : types) {
    const uint32_t heap = allocator.memory_properties.memoryTypes[memory_type].heapIndex;
    // Once a new block failed on a heap, every later type on that heap is skipped.
    if (std::find(failed_heaps.begin(), failed_heaps.end(), heap) != failed_heaps.end()) continue;
    const BlockKind kind{memory_type, request.linear, mapped};
    auto placement =
        allocator.book.allocate(kind, request.requirements.size, request.requirements.alignment, request.name);
    // Existing blocks first; only when none has room is a new block made and the placement tried
    // once more, which can still fail.
    if (!placement) {
      auto block = add_block(allocator, kind, request.requirements.size);
      if (block) {
        placement =
            allocator.book.allocate(kind, request.requirements.size, request.requirements.alignment, request.name);
      }
      if (!placement) {
        if (!tries.empty()) tries += "; ";
        // Each failed try adds "memory type {t} on heap {h}: {reason}" to the message that becomes
        // the cause of the final error.
        tries += "memory type " + std::to_string(memory_type) + " on heap " + std::to_string(heap) + ": " +
                 (block ? std::string("no room in a new block") : block.error().message);
        failed_heaps.push_back(heap);
        continue;
      }
    }

    const GpuMemoryBlock& block = allocator.blocks[placement->block];
    const VkMemoryPropertyFlags flags = allocator.memory_properties.memoryTypes[memory_type].propertyFlags;
    GpuAllocation allocation;
    allocation.id = placement->allocation_id;
    allocation.memory = block.memory;
    allocation.offset = placement->offset;
    allocation.size = request.requirements.size;
    if (block.mapped) allocation.mapped = static_cast<char*>(block.mapped) + placement->offset;
    allocation.block = placement->block;
    // CpuToGpu only takes coherent types, so only CpuReadWrite allocations can need a flush.
    allocation.needs_flush = mapped && !(flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    return allocation;
  }
  return Error("Failed to allocate " + request.name, Error(tries));
}

FlushRange flush_range(VkDeviceSize offset, VkDeviceSize size, VkDeviceSize atom, VkDeviceSize block_size) {
  // Worked: offset 100, size 50, atom 64 gives start 64 and end 192, so {64, 128}; in a block of
  // 160 bytes the end is clamped to 160, giving {64, 96}.
  const VkDeviceSize start = offset / atom * atom;
  const VkDeviceSize end = (offset + size + atom - 1) / atom * atom;
  return {start, std::min(end, block_size) - start};
}

Result<void> gpu_flush(GpuAllocator& allocator, const GpuAllocation& allocation) {
  // Nothing to flush for coherent memory or an empty allocation; `at` stops a block number the
  // allocator does not hold.
  if (!allocation.needs_flush || allocation.size == 0) return {};
  const FlushRange range = flush_range(allocation.offset, allocation.size, allocator.non_coherent_atom_size,
                                       allocator.blocks.at(allocation.block).size);
  VkMappedMemoryRange memory_range{};
  memory_range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
  memory_range.memory = allocation.memory;
  memory_range.offset = range.offset;
  memory_range.size = range.size;
  VK_CHECK(allocator.vkFlushMappedMemoryRanges(allocator.device, 1, &memory_range));
  return {};
}

Result<void> gpu_free(GpuAllocator& allocator, const GpuAllocation& allocation) {
  // The book decides liveness, so a second free of the same id, or an id from another allocator,
  // comes back as an error.
  const auto released = allocator.book.release(allocation.id);
  if (!released) return Error("Allocation " + std::to_string(allocation.id) + " is not live");
  // A block is freed as soon as its last allocation leaves, so no empty blocks are kept.
  if (released->block_empty) free_block(allocator, released->block);
  return {};
}

std::vector<LiveAllocation> destroy_gpu_allocator(GpuAllocator& allocator) {
  // The leak list is taken before releasing; the release results are ignored because the next loop
  // frees every block the book still lists.
  std::vector<LiveAllocation> leaks = allocator.book.live_allocations();
  for (const LiveAllocation& leak : leaks) (void)allocator.book.release(leak.id);
  for (uint32_t number : allocator.book.blocks()) free_block(allocator, number);
  allocator.blocks.clear();
  return leaks;
}
