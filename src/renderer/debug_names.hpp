/*
 * Maps each Vulkan handle type to its VkObjectType, so a handle can be named without stating its
 * type. The template set_debug_name picks the vk_object_type overload from the handle's static
 * type at compile time. It then turns the handle into the 64-bit value the extension takes and
 * passes both to the non-template set_debug_name. A handle type with no overload here does not
 * compile, rather than being named under a wrong object type.
 */
#pragma once

#include "renderer/vulkan_functions.hpp"

#include <cstdint>
#include <string>

// Gives Vulkan objects the names a frame capture or a validation message shows.
// Without VK_EXT_debug_utils `set_object_name` is null and naming does nothing.
struct DebugNames {
  // The device the names are set on; it is passed as the first argument of set_object_name.
  VkDevice device = VK_NULL_HANDLE;
  PFN_vkSetDebugUtilsObjectNameEXT set_object_name = nullptr;
};

void set_debug_name(const DebugNames& names, VkObjectType type, uint64_t handle, const std::string& name);

constexpr VkObjectType vk_object_type(VkInstance) { return VK_OBJECT_TYPE_INSTANCE; }
constexpr VkObjectType vk_object_type(VkPhysicalDevice) { return VK_OBJECT_TYPE_PHYSICAL_DEVICE; }
constexpr VkObjectType vk_object_type(VkDevice) { return VK_OBJECT_TYPE_DEVICE; }
constexpr VkObjectType vk_object_type(VkQueue) { return VK_OBJECT_TYPE_QUEUE; }
constexpr VkObjectType vk_object_type(VkCommandBuffer) { return VK_OBJECT_TYPE_COMMAND_BUFFER; }
constexpr VkObjectType vk_object_type(VkSemaphore) { return VK_OBJECT_TYPE_SEMAPHORE; }
constexpr VkObjectType vk_object_type(VkFence) { return VK_OBJECT_TYPE_FENCE; }
constexpr VkObjectType vk_object_type(VkDeviceMemory) { return VK_OBJECT_TYPE_DEVICE_MEMORY; }
constexpr VkObjectType vk_object_type(VkBuffer) { return VK_OBJECT_TYPE_BUFFER; }
constexpr VkObjectType vk_object_type(VkImage) { return VK_OBJECT_TYPE_IMAGE; }
constexpr VkObjectType vk_object_type(VkImageView) { return VK_OBJECT_TYPE_IMAGE_VIEW; }
constexpr VkObjectType vk_object_type(VkShaderModule) { return VK_OBJECT_TYPE_SHADER_MODULE; }
constexpr VkObjectType vk_object_type(VkPipelineCache) { return VK_OBJECT_TYPE_PIPELINE_CACHE; }
constexpr VkObjectType vk_object_type(VkPipelineLayout) { return VK_OBJECT_TYPE_PIPELINE_LAYOUT; }
constexpr VkObjectType vk_object_type(VkPipeline) { return VK_OBJECT_TYPE_PIPELINE; }
constexpr VkObjectType vk_object_type(VkDescriptorSetLayout) { return VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT; }
constexpr VkObjectType vk_object_type(VkSampler) { return VK_OBJECT_TYPE_SAMPLER; }
constexpr VkObjectType vk_object_type(VkDescriptorPool) { return VK_OBJECT_TYPE_DESCRIPTOR_POOL; }
constexpr VkObjectType vk_object_type(VkDescriptorSet) { return VK_OBJECT_TYPE_DESCRIPTOR_SET; }
constexpr VkObjectType vk_object_type(VkCommandPool) { return VK_OBJECT_TYPE_COMMAND_POOL; }
constexpr VkObjectType vk_object_type(VkSurfaceKHR) { return VK_OBJECT_TYPE_SURFACE_KHR; }
constexpr VkObjectType vk_object_type(VkSwapchainKHR) { return VK_OBJECT_TYPE_SWAPCHAIN_KHR; }
constexpr VkObjectType vk_object_type(VkAccelerationStructureKHR) {
  return VK_OBJECT_TYPE_ACCELERATION_STRUCTURE_KHR;
}

template <class Handle>
void set_debug_name(const DebugNames& names, Handle handle, const std::string& name) {
  // A handle is a pointer or a 64-bit integer, so the cast keeps every bit. The null handle
  // becomes 0, which the non-template set_debug_name returns on without calling the driver.
  set_debug_name(names, vk_object_type(handle), reinterpret_cast<uint64_t>(handle), name);
}
