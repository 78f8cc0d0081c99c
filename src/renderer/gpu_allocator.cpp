#include "renderer/gpu_allocator.hpp"

#include "renderer/vk_check.hpp"

#include <cstdio>

namespace {

bool has_flags(VkMemoryPropertyFlags flags, VkMemoryPropertyFlags wanted) { return (flags & wanted) == wanted; }

std::optional<uint32_t> first_type(const VkPhysicalDeviceMemoryProperties& properties, uint32_t type_bits,
                                   VkMemoryPropertyFlags required) {
  for (uint32_t index = 0; index < properties.memoryTypeCount && index < 32; ++index) {
    if ((type_bits & (1u << index)) && has_flags(properties.memoryTypes[index].propertyFlags, required)) {
      return index;
    }
  }
  return std::nullopt;
}

Result<uint32_t> add_block(GpuAllocator& allocator, BlockKind kind, VkDeviceSize request_size) {
  const uint32_t heap = allocator.memory_properties.memoryTypes[kind.memory_type].heapIndex;
  const VkDeviceSize size = new_block_size(request_size, allocator.memory_properties.memoryHeaps[heap].size);

  VkMemoryAllocateFlagsInfo flags_info{};
  flags_info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO;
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
    const VkResult mapped = allocator.vkMapMemory(allocator.device, block.memory, 0, VK_WHOLE_SIZE, 0, &block.mapped);
    if (mapped != VK_SUCCESS) {
      allocator.vkFreeMemory(allocator.device, block.memory, nullptr);
      return vk_error(mapped);
    }
  }

  const uint32_t number = allocator.book.add_block(kind, size);
  if (allocator.blocks.size() <= number) allocator.blocks.resize(number + 1);
  allocator.blocks[number] = block;
  set_debug_name(allocator.debug_names, block.memory,
                 "GPU Allocator Block " + std::to_string(number) + " (" + (kind.mapped ? "CPU to GPU" : "GPU only") +
                     (kind.linear ? ", linear)" : ", optimal)"));
  return number;
}

void free_block(GpuAllocator& allocator, uint32_t number) {
  GpuMemoryBlock& block = allocator.blocks[number];
  if (block.mapped) allocator.vkUnmapMemory(allocator.device, block.memory);
  allocator.vkFreeMemory(allocator.device, block.memory, nullptr);
  block = GpuMemoryBlock{};
  allocator.book.remove_block(number);
}

}  // namespace

std::optional<uint32_t> choose_memory_type(const VkPhysicalDeviceMemoryProperties& properties,
                                           uint32_t type_bits, MemoryLocation location) {
  if (location == MemoryLocation::GpuOnly) {
    if (auto index = first_type(properties, type_bits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)) return index;
    return first_type(properties, type_bits, 0);
  }
  const VkMemoryPropertyFlags host = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  if (auto index = first_type(properties, type_bits, host | VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)) return index;
  return first_type(properties, type_bits, host);
}

GpuAllocator create_gpu_allocator(const InstanceFunctions& instance, VkPhysicalDevice physical_device,
                                  const DeviceFunctions& device, const DebugNames& debug_names) {
  GpuAllocator allocator;
  allocator.device = device.handle;
  allocator.vkAllocateMemory = device.vkAllocateMemory;
  allocator.vkFreeMemory = device.vkFreeMemory;
  allocator.vkMapMemory = device.vkMapMemory;
  allocator.vkUnmapMemory = device.vkUnmapMemory;
  instance.vkGetPhysicalDeviceMemoryProperties(physical_device, &allocator.memory_properties);
  allocator.debug_names = debug_names;
  return allocator;
}

Result<GpuAllocation> gpu_allocate(GpuAllocator& allocator, const AllocationRequest& request) {
  const auto memory_type =
      choose_memory_type(allocator.memory_properties, request.requirements.memoryTypeBits, request.location);
  if (!memory_type) return Error("No memory type for allocation " + request.name);

  const BlockKind kind{*memory_type, request.linear, request.location == MemoryLocation::CpuToGpu};
  auto placement =
      allocator.book.allocate(kind, request.requirements.size, request.requirements.alignment, request.name);
  if (!placement) {
    auto block = add_block(allocator, kind, request.requirements.size);
    if (!block) return Error("Failed to allocate " + request.name, block.error());
    placement =
        allocator.book.allocate(kind, request.requirements.size, request.requirements.alignment, request.name);
    if (!placement) return Error("Failed to allocate " + request.name);
  }

  const GpuMemoryBlock& block = allocator.blocks[placement->block];
  GpuAllocation allocation;
  allocation.id = placement->allocation_id;
  allocation.memory = block.memory;
  allocation.offset = placement->offset;
  allocation.size = request.requirements.size;
  if (block.mapped) allocation.mapped = static_cast<char*>(block.mapped) + placement->offset;
  return allocation;
}

Result<void> gpu_free(GpuAllocator& allocator, const GpuAllocation& allocation) {
  const auto released = allocator.book.release(allocation.id);
  if (!released) return Error("Allocation " + std::to_string(allocation.id) + " is not live");
  if (released->block_empty) free_block(allocator, released->block);
  return {};
}

std::vector<LiveAllocation> destroy_gpu_allocator(GpuAllocator& allocator) {
  std::vector<LiveAllocation> leaks = allocator.book.live_allocations();
  for (const LiveAllocation& leak : leaks) (void)allocator.book.release(leak.id);
  for (uint32_t number : allocator.book.blocks()) free_block(allocator, number);
  allocator.blocks.clear();
  return leaks;
}
