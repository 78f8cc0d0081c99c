/*
 * Creates buffers and images backed by GpuAllocator memory and releases them. Creation runs
 * object, memory requirements, allocation, binding and, for images, the view; a failure at any
 * step undoes the earlier steps, so nothing made here survives an error. Release checks the
 * record, destroys the Vulkan object, then returns the allocation, leaving the record without one
 * so that releasing it again stops the program.
 */
#include "common/fatal.hpp"
#include "renderer/gpu_allocator.hpp"
#include "renderer/vk_check.hpp"

Result<GpuBuffer> create_gpu_buffer(const DeviceFunctions& device, GpuAllocator& allocator,
                                    const VkBufferCreateInfo& create_info, MemoryLocation location,
                                    const std::string& name) {
  GpuBuffer result;
  VK_CHECK(device.vkCreateBuffer(device.handle, &create_info, nullptr, &result.buffer));

  AllocationRequest request;
  request.name = name;
  // The requirements of the created buffer give the size, alignment and allowed memory types.
  device.vkGetBufferMemoryRequirements(device.handle, result.buffer, &request.requirements);
  request.location = location;
  request.linear = true;
  auto allocation = gpu_allocate(allocator, request);
  if (!allocation) {
    device.vkDestroyBuffer(device.handle, result.buffer, nullptr);
    // Without memory the buffer is destroyed before the error is returned.
    return std::move(allocation).error();
  }

  const VkResult bound =
      device.vkBindBufferMemory(device.handle, result.buffer, allocation->memory, allocation->offset);
  if (bound != VK_SUCCESS) {
    device.vkDestroyBuffer(device.handle, result.buffer, nullptr);
    (void)gpu_free(allocator, *allocation);
    return vk_error(bound);
  }
  // The record gets its allocation only once binding succeeded.
  result.allocation = *allocation;
  set_debug_name(allocator.debug_names, result.buffer, name);

  // Without SHADER_DEVICE_ADDRESS usage the address stays 0.
  if (create_info.usage & VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT) {
    VkBufferDeviceAddressInfo address_info{};
    address_info.sType = VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO;
    address_info.buffer = result.buffer;
    result.device_address = device.vkGetBufferDeviceAddress(device.handle, &address_info);
  }
  return result;
}

Result<GpuBuffer> allocate_buffer(const DeviceFunctions& device, GpuAllocator& allocator, VkDeviceSize size,
                                  VkBufferUsageFlags usage, const std::string& name) {
  VkBufferCreateInfo create_info{};
  create_info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  create_info.size = size;
  // The bit is added to whatever usage the caller passes.
  create_info.usage = usage | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
  create_info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  return create_gpu_buffer(device, allocator, create_info, MemoryLocation::GpuOnly, name);
}

Result<GpuImage> create_gpu_image(const DeviceFunctions& device, GpuAllocator& allocator,
                                  const VkImageCreateInfo& create_info, VkImageViewCreateInfo view_info,
                                  const std::string& name) {
  GpuImage result;
  VK_CHECK(device.vkCreateImage(device.handle, &create_info, nullptr, &result.image));

  AllocationRequest request;
  request.name = name;
  device.vkGetImageMemoryRequirements(device.handle, result.image, &request.requirements);
  request.location = MemoryLocation::GpuOnly;
  // Linear only for LINEAR tiling; this goes into the block kind, so optimal-tiled images never
  // share a block with buffers or linear images.
  request.linear = create_info.tiling == VK_IMAGE_TILING_LINEAR;
  auto allocation = gpu_allocate(allocator, request);
  if (!allocation) {
    device.vkDestroyImage(device.handle, result.image, nullptr);
    return std::move(allocation).error();
  }

  const VkResult bound = device.vkBindImageMemory(device.handle, result.image, allocation->memory, allocation->offset);
  if (bound != VK_SUCCESS) {
    device.vkDestroyImage(device.handle, result.image, nullptr);
    (void)gpu_free(allocator, *allocation);
    return vk_error(bound);
  }

  // `view_info` is taken by value, so filling in the image leaves the caller's copy as it was.
  view_info.image = result.image;
  const VkResult viewed = device.vkCreateImageView(device.handle, &view_info, nullptr, &result.view);
  if (viewed != VK_SUCCESS) {
    // A failed view undoes both the image and its allocation.
    device.vkDestroyImage(device.handle, result.image, nullptr);
    (void)gpu_free(allocator, *allocation);
    return vk_error(viewed);
  }
  result.allocation = *allocation;
  set_debug_name(allocator.debug_names, result.image, name);
  set_debug_name(allocator.debug_names, result.view, name);
  return result;
}

namespace {

// Checked before the object goes, so that a record released twice stops the
// program instead of destroying a stale handle.
void check_releasable(const std::optional<GpuAllocator>& allocator,
                      const std::optional<GpuAllocation>& allocation, const char* what) {
  if (!allocator) fatal(std::string("Released a ") + what + " after the GPU allocator was dropped");
  if (!allocation) fatal(std::string("Released a ") + what + " that holds no allocation");
}

void return_allocation(GpuAllocator& allocator, std::optional<GpuAllocation>& allocation, const char* what) {
  const GpuAllocation taken = *allocation;
  // The record is emptied before the free, so a second release of it stops in check_releasable.
  allocation.reset();
  auto freed = gpu_free(allocator, taken);
  if (!freed) fatal(std::string("Failed to free the allocation of a ") + what + ": " + freed.error().chain());
}

}  // namespace

void release_buffer(const DeviceFunctions& device, std::optional<GpuAllocator>& allocator, GpuBuffer& buffer) {
  check_releasable(allocator, buffer.allocation, "buffer");
  // The object is destroyed before its memory goes back to the allocator, as the release rule
  // orders.
  device.vkDestroyBuffer(device.handle, buffer.buffer, nullptr);
  return_allocation(*allocator, buffer.allocation, "buffer");
}

void release_image(const DeviceFunctions& device, std::optional<GpuAllocator>& allocator, GpuImage& image) {
  check_releasable(allocator, image.allocation, "image");
  // The view refers to the image, so it is destroyed first.
  device.vkDestroyImageView(device.handle, image.view, nullptr);
  device.vkDestroyImage(device.handle, image.image, nullptr);
  return_allocation(*allocator, image.allocation, "image");
}
