#pragma once

#include "common/result.hpp"
#include "renderer/allocation_book.hpp"
#include "renderer/debug_names.hpp"
#include "renderer/vulkan_functions.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Where an allocation lives, by how it is used. The host-visible locations
// stay mapped for the allocation's whole life.
// - GpuOnly: device-local memory.
// - CpuToGpu: written by the CPU, in place and never read back, then read by
//   the GPU (frame constants, draw data): host-visible and coherent, best
//   device-local, which on a discrete GPU is the small uncached window into
//   its memory that the CPU writes through quickly but reads very slowly.
// - CpuReadWrite: written and read back by the CPU before the GPU copies from
//   it (a load's staging: decoding reads its own output, the checks read the
//   data): host-visible, best cached. Cached memory need not be coherent:
//   after writing, gpu_flush makes the bytes visible to the GPU.
enum class MemoryLocation : uint8_t { GpuOnly, CpuToGpu, CpuReadWrite };

struct AllocationRequest {
  std::string name;
  VkMemoryRequirements requirements{};
  MemoryLocation location = MemoryLocation::GpuOnly;
  bool linear = true;  // buffers and linear images; false for images with optimal tiling
};

struct GpuAllocation {
  uint64_t id = 0;
  VkDeviceMemory memory = VK_NULL_HANDLE;  // bind the object to this memory at `offset`
  VkDeviceSize offset = 0;
  VkDeviceSize size = 0;
  void* mapped = nullptr;  // host-visible locations: host address of byte `offset`; null otherwise
  uint32_t block = 0;       // the allocator's block number
  bool needs_flush = false;  // mapped memory that is not coherent
};

struct GpuMemoryBlock {
  VkDeviceMemory memory = VK_NULL_HANDLE;
  void* mapped = nullptr;
  VkDeviceSize size = 0;
};

// Sub-allocates named allocations from large blocks of device memory; every
// block is allocated with the device-address flag.
struct GpuAllocator {
  VkDevice device = VK_NULL_HANDLE;
  PFN_vkAllocateMemory vkAllocateMemory = nullptr;
  PFN_vkFreeMemory vkFreeMemory = nullptr;
  PFN_vkMapMemory vkMapMemory = nullptr;
  PFN_vkUnmapMemory vkUnmapMemory = nullptr;
  PFN_vkFlushMappedMemoryRanges vkFlushMappedMemoryRanges = nullptr;
  VkPhysicalDeviceMemoryProperties memory_properties{};
  VkDeviceSize non_coherent_atom_size = 1;
  DebugNames debug_names;
  AllocationBook book;
  std::vector<GpuMemoryBlock> blocks;  // indexed by the book's block numbers
};

// The memory types allowed by `type_bits` that can serve the location, best
// first (equals in type order); empty when none can.
// - GPU only: any type; DEVICE_LOCAL without HOST_VISIBLE first, so that the
//   host-visible window stays free for the CPU, then other DEVICE_LOCAL types,
//   then the rest.
// - CPU to GPU: HOST_VISIBLE | HOST_COHERENT; DEVICE_LOCAL first, and uncached
//   before cached (writes only).
// - CPU read-write: HOST_VISIBLE; HOST_CACHED first, coherent before not.
// Types with the AMD device-coherent flag (a feature the device is created
// without) or the protected flag are never chosen.
std::vector<uint32_t> memory_type_preferences(const VkPhysicalDeviceMemoryProperties& properties,
                                              uint32_t type_bits, MemoryLocation location);

GpuAllocator create_gpu_allocator(const InstanceFunctions& instance, VkPhysicalDevice physical_device,
                                  const DeviceFunctions& device, const DebugNames& debug_names);

// Takes the first type of memory_type_preferences that has room or gets a new
// block. When a new block cannot be had on a heap (the device's error, or a
// block larger than the heap), the next type on another heap is tried.
// Errors: "No memory type for allocation {name}", or "Failed to allocate
// {name}" caused by every try: "memory type {t} on heap {h}: {reason}", joined
// by "; ".
Result<GpuAllocation> gpu_allocate(GpuAllocator& allocator, const AllocationRequest& request);

// The bytes of a mapped allocation that the CPU has written reach the GPU:
// nothing to do for coherent memory, a flush of the allocation's bytes (widened
// to whole non-coherent atoms) otherwise. The GPU never writes the memory, so
// the CPU reading back its own writes needs no invalidation.
Result<void> gpu_flush(GpuAllocator& allocator, const GpuAllocation& allocation);

// The range to flush for `size` bytes at `offset` of a block of `block_size`
// bytes: out to whole atoms of `atom` bytes, or to the block's end.
struct FlushRange {
  VkDeviceSize offset = 0;
  VkDeviceSize size = 0;
  bool operator==(const FlushRange&) const = default;
};
FlushRange flush_range(VkDeviceSize offset, VkDeviceSize size, VkDeviceSize atom, VkDeviceSize block_size);
// Error when the allocation is not live in this allocator (freed twice or foreign).
Result<void> gpu_free(GpuAllocator& allocator, const GpuAllocation& allocation);

// Returns every block to the device. The result is the leak report: the
// allocations that were never freed, in the order they were made.
std::vector<LiveAllocation> destroy_gpu_allocator(GpuAllocator& allocator);

// A buffer with its memory and its device address (0 when the buffer was made
// without SHADER_DEVICE_ADDRESS usage).
struct GpuBuffer {
  std::optional<GpuAllocation> allocation;
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceAddress device_address = 0;
};

// An image with its memory and its one view.
struct GpuImage {
  std::optional<GpuAllocation> allocation;
  VkImage image = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
};

// Creates the buffer, allocates its memory (linear) under `name`, binds it and
// reads its device address when the usage asks for one. The buffer and the
// allocation carry `name` as debug name. On an error nothing made here is left behind.
Result<GpuBuffer> create_gpu_buffer(const DeviceFunctions& device, GpuAllocator& allocator,
                                    const VkBufferCreateInfo& create_info, MemoryLocation location,
                                    const std::string& name);

// A GPU-only buffer whose usage always includes SHADER_DEVICE_ADDRESS.
Result<GpuBuffer> allocate_buffer(const DeviceFunctions& device, GpuAllocator& allocator, VkDeviceSize size,
                                  VkBufferUsageFlags usage, const std::string& name);

// Creates the image, allocates GPU-only memory (linear exactly for LINEAR tiling),
// binds it and creates its view from `view_info` with the new image filled in.
// On an error nothing made here is left behind.
Result<GpuImage> create_gpu_image(const DeviceFunctions& device, GpuAllocator& allocator,
                                  const VkImageCreateInfo& create_info, VkImageViewCreateInfo view_info,
                                  const std::string& name);

// The release rule: destroy the object (for an image the view, then the image),
// then take the allocation out of the record and return it to the allocator.
// An absent allocator, an absent allocation or a failed free stops the program.
void release_buffer(const DeviceFunctions& device, std::optional<GpuAllocator>& allocator, GpuBuffer& buffer);
void release_image(const DeviceFunctions& device, std::optional<GpuAllocator>& allocator, GpuImage& image);
