/*
 * Declares name lists of the Vulkan commands the program calls and turns each list into a table
 * struct of function pointers. Each list is an X-macro: this header expands it with
 * TESSARY_VK_FUNCTION_MEMBER to declare members, and vulkan_functions.cpp expands the same list
 * with a load macro. Adding a name to a list therefore adds both the member and its load. Tables
 * are loaded in order: the loader first; then the instance, surface and debug-utils tables from a
 * created instance; then the device, swapchain, acceleration-structure and mesh-shader tables
 * through the instance table.
 */
#pragma once

// Our own Vulkan function tables. The loader library is opened at run time, so
// no Vulkan prototype is ever linked: every call goes through one of these tables.
#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan.h>

#include "common/result.hpp"

// Commands the loader exports before an instance exists.
#define TESSARY_VK_GLOBAL_FUNCTIONS(X) \
  X(vkEnumerateInstanceExtensionProperties) \
  X(vkEnumerateInstanceLayerProperties) \
  X(vkEnumerateInstanceVersion) \
  X(vkCreateInstance)

// Core instance-level commands of Vulkan 1.0 to 1.3.
#define TESSARY_VK_INSTANCE_FUNCTIONS(X) \
  X(vkGetDeviceProcAddr) \
  X(vkDestroyInstance) \
  X(vkEnumeratePhysicalDevices) \
  X(vkGetPhysicalDeviceFeatures) \
  X(vkGetPhysicalDeviceFormatProperties) \
  X(vkGetPhysicalDeviceImageFormatProperties) \
  X(vkGetPhysicalDeviceProperties) \
  X(vkGetPhysicalDeviceQueueFamilyProperties) \
  X(vkGetPhysicalDeviceMemoryProperties) \
  X(vkCreateDevice) \
  X(vkEnumerateDeviceExtensionProperties) \
  X(vkEnumerateDeviceLayerProperties) \
  X(vkGetPhysicalDeviceSparseImageFormatProperties) \
  X(vkEnumeratePhysicalDeviceGroups) \
  X(vkGetPhysicalDeviceFeatures2) \
  X(vkGetPhysicalDeviceProperties2) \
  X(vkGetPhysicalDeviceFormatProperties2) \
  X(vkGetPhysicalDeviceImageFormatProperties2) \
  X(vkGetPhysicalDeviceQueueFamilyProperties2) \
  X(vkGetPhysicalDeviceMemoryProperties2) \
  X(vkGetPhysicalDeviceSparseImageFormatProperties2) \
  X(vkGetPhysicalDeviceExternalBufferProperties) \
  X(vkGetPhysicalDeviceExternalFenceProperties) \
  X(vkGetPhysicalDeviceExternalSemaphoreProperties) \
  X(vkGetPhysicalDeviceToolProperties)

// Core device-level commands, one list per Vulkan version.
#define TESSARY_VK_DEVICE_10_FUNCTIONS(X) \
  X(vkDestroyDevice) \
  X(vkGetDeviceQueue) \
  X(vkQueueSubmit) \
  X(vkQueueWaitIdle) \
  X(vkDeviceWaitIdle) \
  X(vkAllocateMemory) \
  X(vkFreeMemory) \
  X(vkMapMemory) \
  X(vkUnmapMemory) \
  X(vkFlushMappedMemoryRanges) \
  X(vkInvalidateMappedMemoryRanges) \
  X(vkGetDeviceMemoryCommitment) \
  X(vkBindBufferMemory) \
  X(vkBindImageMemory) \
  X(vkGetBufferMemoryRequirements) \
  X(vkGetImageMemoryRequirements) \
  X(vkGetImageSparseMemoryRequirements) \
  X(vkQueueBindSparse) \
  X(vkCreateFence) \
  X(vkDestroyFence) \
  X(vkResetFences) \
  X(vkGetFenceStatus) \
  X(vkWaitForFences) \
  X(vkCreateSemaphore) \
  X(vkDestroySemaphore) \
  X(vkCreateEvent) \
  X(vkDestroyEvent) \
  X(vkGetEventStatus) \
  X(vkSetEvent) \
  X(vkResetEvent) \
  X(vkCreateQueryPool) \
  X(vkDestroyQueryPool) \
  X(vkGetQueryPoolResults) \
  X(vkCreateBuffer) \
  X(vkDestroyBuffer) \
  X(vkCreateBufferView) \
  X(vkDestroyBufferView) \
  X(vkCreateImage) \
  X(vkDestroyImage) \
  X(vkGetImageSubresourceLayout) \
  X(vkCreateImageView) \
  X(vkDestroyImageView) \
  X(vkCreateShaderModule) \
  X(vkDestroyShaderModule) \
  X(vkCreatePipelineCache) \
  X(vkDestroyPipelineCache) \
  X(vkGetPipelineCacheData) \
  X(vkMergePipelineCaches) \
  X(vkCreateGraphicsPipelines) \
  X(vkCreateComputePipelines) \
  X(vkDestroyPipeline) \
  X(vkCreatePipelineLayout) \
  X(vkDestroyPipelineLayout) \
  X(vkCreateSampler) \
  X(vkDestroySampler) \
  X(vkCreateDescriptorSetLayout) \
  X(vkDestroyDescriptorSetLayout) \
  X(vkCreateDescriptorPool) \
  X(vkDestroyDescriptorPool) \
  X(vkResetDescriptorPool) \
  X(vkAllocateDescriptorSets) \
  X(vkFreeDescriptorSets) \
  X(vkUpdateDescriptorSets) \
  X(vkCreateFramebuffer) \
  X(vkDestroyFramebuffer) \
  X(vkCreateRenderPass) \
  X(vkDestroyRenderPass) \
  X(vkGetRenderAreaGranularity) \
  X(vkCreateCommandPool) \
  X(vkDestroyCommandPool) \
  X(vkResetCommandPool) \
  X(vkAllocateCommandBuffers) \
  X(vkFreeCommandBuffers) \
  X(vkBeginCommandBuffer) \
  X(vkEndCommandBuffer) \
  X(vkResetCommandBuffer) \
  X(vkCmdBindPipeline) \
  X(vkCmdSetViewport) \
  X(vkCmdSetScissor) \
  X(vkCmdSetLineWidth) \
  X(vkCmdSetDepthBias) \
  X(vkCmdSetBlendConstants) \
  X(vkCmdSetDepthBounds) \
  X(vkCmdSetStencilCompareMask) \
  X(vkCmdSetStencilWriteMask) \
  X(vkCmdSetStencilReference) \
  X(vkCmdBindDescriptorSets) \
  X(vkCmdBindIndexBuffer) \
  X(vkCmdBindVertexBuffers) \
  X(vkCmdDraw) \
  X(vkCmdDrawIndexed) \
  X(vkCmdDrawIndirect) \
  X(vkCmdDrawIndexedIndirect) \
  X(vkCmdDispatch) \
  X(vkCmdDispatchIndirect) \
  X(vkCmdCopyBuffer) \
  X(vkCmdCopyImage) \
  X(vkCmdBlitImage) \
  X(vkCmdCopyBufferToImage) \
  X(vkCmdCopyImageToBuffer) \
  X(vkCmdUpdateBuffer) \
  X(vkCmdFillBuffer) \
  X(vkCmdClearColorImage) \
  X(vkCmdClearDepthStencilImage) \
  X(vkCmdClearAttachments) \
  X(vkCmdResolveImage) \
  X(vkCmdSetEvent) \
  X(vkCmdResetEvent) \
  X(vkCmdWaitEvents) \
  X(vkCmdPipelineBarrier) \
  X(vkCmdBeginQuery) \
  X(vkCmdEndQuery) \
  X(vkCmdResetQueryPool) \
  X(vkCmdWriteTimestamp) \
  X(vkCmdCopyQueryPoolResults) \
  X(vkCmdPushConstants) \
  X(vkCmdBeginRenderPass) \
  X(vkCmdNextSubpass) \
  X(vkCmdEndRenderPass) \
  X(vkCmdExecuteCommands)

// Commands promoted to core in 1.1. All four version lists load together, so a driver missing any
// one name fails the whole device table.
#define TESSARY_VK_DEVICE_11_FUNCTIONS(X) \
  X(vkBindBufferMemory2) \
  X(vkBindImageMemory2) \
  X(vkGetDeviceGroupPeerMemoryFeatures) \
  X(vkCmdSetDeviceMask) \
  X(vkCmdDispatchBase) \
  X(vkGetImageMemoryRequirements2) \
  X(vkGetBufferMemoryRequirements2) \
  X(vkGetImageSparseMemoryRequirements2) \
  X(vkTrimCommandPool) \
  X(vkGetDeviceQueue2) \
  X(vkCreateSamplerYcbcrConversion) \
  X(vkDestroySamplerYcbcrConversion) \
  X(vkCreateDescriptorUpdateTemplate) \
  X(vkDestroyDescriptorUpdateTemplate) \
  X(vkUpdateDescriptorSetWithTemplate) \
  X(vkGetDescriptorSetLayoutSupport)

// Core in 1.2, requested under their suffix-free core names.
#define TESSARY_VK_DEVICE_12_FUNCTIONS(X) \
  X(vkCmdDrawIndirectCount) \
  X(vkCmdDrawIndexedIndirectCount) \
  X(vkCreateRenderPass2) \
  X(vkCmdBeginRenderPass2) \
  X(vkCmdNextSubpass2) \
  X(vkCmdEndRenderPass2) \
  X(vkResetQueryPool) \
  X(vkGetSemaphoreCounterValue) \
  X(vkWaitSemaphores) \
  X(vkSignalSemaphore) \
  X(vkGetBufferDeviceAddress) \
  X(vkGetBufferOpaqueCaptureAddress) \
  X(vkGetDeviceMemoryOpaqueCaptureAddress)

// Core in 1.3: synchronization2, dynamic rendering and extended dynamic state commands, again
// under core names.
#define TESSARY_VK_DEVICE_13_FUNCTIONS(X) \
  X(vkCreatePrivateDataSlot) \
  X(vkDestroyPrivateDataSlot) \
  X(vkSetPrivateData) \
  X(vkGetPrivateData) \
  X(vkCmdSetEvent2) \
  X(vkCmdResetEvent2) \
  X(vkCmdWaitEvents2) \
  X(vkCmdPipelineBarrier2) \
  X(vkCmdWriteTimestamp2) \
  X(vkQueueSubmit2) \
  X(vkCmdCopyBuffer2) \
  X(vkCmdCopyImage2) \
  X(vkCmdCopyBufferToImage2) \
  X(vkCmdCopyImageToBuffer2) \
  X(vkCmdBlitImage2) \
  X(vkCmdResolveImage2) \
  X(vkCmdBeginRendering) \
  X(vkCmdEndRendering) \
  X(vkCmdSetCullMode) \
  X(vkCmdSetFrontFace) \
  X(vkCmdSetPrimitiveTopology) \
  X(vkCmdSetViewportWithCount) \
  X(vkCmdSetScissorWithCount) \
  X(vkCmdBindVertexBuffers2) \
  X(vkCmdSetDepthTestEnable) \
  X(vkCmdSetDepthWriteEnable) \
  X(vkCmdSetDepthCompareOp) \
  X(vkCmdSetDepthBoundsTestEnable) \
  X(vkCmdSetStencilTestEnable) \
  X(vkCmdSetStencilOp) \
  X(vkCmdSetRasterizerDiscardEnable) \
  X(vkCmdSetDepthBiasEnable) \
  X(vkCmdSetPrimitiveRestartEnable) \
  X(vkGetDeviceBufferMemoryRequirements) \
  X(vkGetDeviceImageMemoryRequirements) \
  X(vkGetDeviceImageSparseMemoryRequirements)

// The full device list in version order. DeviceFunctions and load_device_functions both expand
// this macro.
#define TESSARY_VK_DEVICE_FUNCTIONS(X) \
  TESSARY_VK_DEVICE_10_FUNCTIONS(X) \
  TESSARY_VK_DEVICE_11_FUNCTIONS(X) \
  TESSARY_VK_DEVICE_12_FUNCTIONS(X) \
  TESSARY_VK_DEVICE_13_FUNCTIONS(X)

// Instance-level extension commands, loaded with vkGetInstanceProcAddr and the instance.
#define TESSARY_VK_SURFACE_FUNCTIONS(X) \
  X(vkDestroySurfaceKHR) \
  X(vkGetPhysicalDeviceSurfaceSupportKHR) \
  X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR) \
  X(vkGetPhysicalDeviceSurfaceFormatsKHR) \
  X(vkGetPhysicalDeviceSurfacePresentModesKHR)

// Device-level commands. Image acquisition and presentation also go through this table rather than
// DeviceFunctions.
#define TESSARY_VK_SWAPCHAIN_FUNCTIONS(X) \
  X(vkCreateSwapchainKHR) \
  X(vkDestroySwapchainKHR) \
  X(vkGetSwapchainImagesKHR) \
  X(vkAcquireNextImageKHR) \
  X(vkQueuePresentKHR)

// Device-level extension commands, resolved through vkGetDeviceProcAddr like the core lists.
#define TESSARY_VK_ACCELERATION_STRUCTURE_FUNCTIONS(X) \
  X(vkCreateAccelerationStructureKHR) \
  X(vkDestroyAccelerationStructureKHR) \
  X(vkCmdBuildAccelerationStructuresKHR) \
  X(vkGetAccelerationStructureBuildSizesKHR)

// The three draw calls of the mesh-shader extension; all three must resolve for the table to load.
#define TESSARY_VK_MESH_SHADER_FUNCTIONS(X) \
  X(vkCmdDrawMeshTasksEXT) \
  X(vkCmdDrawMeshTasksIndirectEXT) \
  X(vkCmdDrawMeshTasksIndirectCountEXT)

// Loaded through the instance even though two of these are command-buffer calls, since
// VK_EXT_debug_utils is an instance extension.
#define TESSARY_VK_DEBUG_UTILS_FUNCTIONS(X) \
  X(vkSetDebugUtilsObjectNameEXT) \
  X(vkCmdBeginDebugUtilsLabelEXT) \
  X(vkCmdEndDebugUtilsLabelEXT)

// Declares one pointer member per listed name, typed by the matching PFN_ alias and starting null,
// so a default table holds only null pointers.
#define TESSARY_VK_FUNCTION_MEMBER(name) PFN_##name name = nullptr;

// The loader library (`entry`): open until the renderer record is released.
struct VulkanLoader {
  // The dlopen handle; it is null until loaded and null again after unload_vulkan_loader.
  void* library = nullptr;
  // Taken from the library with dlsym, outside the global list, because every other command is
  // looked up through it.
  PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
  // Each of these is queried with a null instance.
  TESSARY_VK_GLOBAL_FUNCTIONS(TESSARY_VK_FUNCTION_MEMBER)
};

// Core instance-level commands for one instance. Its vkGetDeviceProcAddr is the source of every
// device-level table.
struct InstanceFunctions {
  // The instance the pointers were loaded for; calls through them take this handle.
  VkInstance handle = VK_NULL_HANDLE;
  TESSARY_VK_INSTANCE_FUNCTIONS(TESSARY_VK_FUNCTION_MEMBER)
};

// VK_KHR_surface, with the instance it was loaded from.
struct SurfaceFunctions {
  // vkDestroySurfaceKHR is the only command here that takes this instance handle.
  VkInstance instance = VK_NULL_HANDLE;
  TESSARY_VK_SURFACE_FUNCTIONS(TESSARY_VK_FUNCTION_MEMBER)
};

// Every device-level call goes through this table: `handle` is the device.
struct DeviceFunctions {
  VkDevice handle = VK_NULL_HANDLE;
  // Expands all four core version lists in one struct.
  TESSARY_VK_DEVICE_FUNCTIONS(TESSARY_VK_FUNCTION_MEMBER)
};

// VK_KHR_swapchain, with the device it was loaded for.
struct SwapchainFunctions {
  // Recorded from the load call. create_swapchain calls through the table with
  // DeviceFunctions::handle instead.
  VkDevice device = VK_NULL_HANDLE;
  TESSARY_VK_SWAPCHAIN_FUNCTIONS(TESSARY_VK_FUNCTION_MEMBER)
};

// VK_KHR_acceleration_structure: loaded only when the ray-tracing group is enabled.
struct AccelerationStructureFunctions {
  // The device the pointers were resolved for; device-level pointers are valid only with that
  // device.
  VkDevice device = VK_NULL_HANDLE;
  TESSARY_VK_ACCELERATION_STRUCTURE_FUNCTIONS(TESSARY_VK_FUNCTION_MEMBER)
};

// VK_EXT_mesh_shader: loaded only when the mesh-shader group is enabled.
struct MeshShaderFunctions {
  // The same rule applies here: use these pointers only with this device.
  VkDevice device = VK_NULL_HANDLE;
  TESSARY_VK_MESH_SHADER_FUNCTIONS(TESSARY_VK_FUNCTION_MEMBER)
};

// VK_EXT_debug_utils: loaded only when the instance enabled it.
struct DebugUtilsFunctions {
  // The instance whose lookup produced these pointers.
  VkInstance instance = VK_NULL_HANDLE;
  TESSARY_VK_DEBUG_UTILS_FUNCTIONS(TESSARY_VK_FUNCTION_MEMBER)
};

// The platform's loader library name: libvulkan.so.1 here, vulkan-1.dll on Windows.
extern const char* const kVulkanLibraryName;

// Opens the loader library and reads its global commands.
// Error: "Failed to load Vulkan library from system", caused by the system's reason.
Result<VulkanLoader> load_vulkan_loader(const char* library_name = kVulkanLibraryName);
// Closes the library; every table loaded through it becomes invalid.
void unload_vulkan_loader(VulkanLoader& loader);

// Each loader below fails with "Vulkan function {name} is not available" when the
// driver does not provide one of the table's commands.
Result<InstanceFunctions> load_instance_functions(const VulkanLoader& loader, VkInstance instance);
// The lookup goes through the loader with this instance, so VK_KHR_surface must be enabled on it
// for the commands to be found.
Result<SurfaceFunctions> load_surface_functions(const VulkanLoader& loader, VkInstance instance);
// Needs VK_EXT_debug_utils enabled on the instance; instance_extension_list reports whether it
// was.
Result<DebugUtilsFunctions> load_debug_utils_functions(const VulkanLoader& loader, VkInstance instance);
// instance must be a table from load_instance_functions, whose vkGetDeviceProcAddr does the
// lookup.
Result<DeviceFunctions> load_device_functions(const InstanceFunctions& instance, VkDevice device);
// Needs VK_KHR_swapchain enabled on the device, which create_device always does.
Result<SwapchainFunctions> load_swapchain_functions(const InstanceFunctions& instance, VkDevice device);
// Check DeviceSetup::ray_tracing before calling.
Result<AccelerationStructureFunctions> load_acceleration_structure_functions(
    const InstanceFunctions& instance, VkDevice device);
// Check DeviceSetup::mesh_shaders before calling.
Result<MeshShaderFunctions> load_mesh_shader_functions(const InstanceFunctions& instance, VkDevice device);
