#pragma once

#include "renderer/vulkan_functions.hpp"

// The fixed set of device features the renderer asks for, linked through
// pNext in this order: Features2, 1.1, 1.2, 1.3, then ray query and
// acceleration structure (ray tracing only), then mesh shader (mesh shaders only).
// The chain points into the record: build it where it stays until device creation.
struct DeviceFeatureChain {
  VkPhysicalDeviceFeatures2 features{};
  VkPhysicalDeviceVulkan11Features vulkan11{};
  VkPhysicalDeviceVulkan12Features vulkan12{};
  VkPhysicalDeviceVulkan13Features vulkan13{};
  VkPhysicalDeviceRayQueryFeaturesKHR ray_query{};
  VkPhysicalDeviceAccelerationStructureFeaturesKHR acceleration_structure{};
  VkPhysicalDeviceMeshShaderFeaturesEXT mesh_shader{};
};

// Fills `chain` and links it; the head to hand to VkDeviceCreateInfo::pNext is &chain.features.
void build_device_feature_chain(DeviceFeatureChain& chain, bool ray_tracing, bool mesh_shaders);
