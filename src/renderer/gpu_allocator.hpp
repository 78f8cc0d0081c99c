#pragma once

#include "common/result.hpp"
#include "renderer/allocation_book.hpp"
#include "renderer/debug_names.hpp"
#include "renderer/vulkan_functions.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// GPU only: device-local memory. CPU to GPU: host-visible and coherent memory,
// mapped for the allocation's whole life.
enum class MemoryLocation : uint8_t { GpuOnly, CpuToGpu };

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
  void* mapped = nullptr;  // CPU to GPU: host address of byte `offset`; null otherwise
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
  VkPhysicalDeviceMemoryProperties memory_properties{};
  DebugNames debug_names;
  AllocationBook book;
  std::vector<GpuMemoryBlock> blocks;  // indexed by the book's block numbers
};

// A memory type allowed by `type_bits` for the location: GPU only prefers
// DEVICE_LOCAL and takes any allowed type otherwise; CPU to GPU requires
// HOST_VISIBLE | HOST_COHERENT and prefers DEVICE_LOCAL among those.
std::optional<uint32_t> choose_memory_type(const VkPhysicalDeviceMemoryProperties& properties,
                                           uint32_t type_bits, MemoryLocation location);

GpuAllocator create_gpu_allocator(const InstanceFunctions& instance, VkPhysicalDevice physical_device,
                                  const DeviceFunctions& device, const DebugNames& debug_names);

// Errors: "No memory type for allocation {name}", or the result code of the
// memory allocation or mapping, caused-by chained under "Failed to allocate {name}".
Result<GpuAllocation> gpu_allocate(GpuAllocator& allocator, const AllocationRequest& request);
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
