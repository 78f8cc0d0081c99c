/*
 * Fills a DeviceFeatureChain with the features the renderer requests and links its records through
 * pNext. The record is reset first, then each structure gets its sType and its enabled flags. The
 * ray-tracing and mesh-shader records are linked only when asked for, so the chain holds four to
 * seven structures.
 */
#include "renderer/device_features.hpp"

void build_device_feature_chain(DeviceFeatureChain& chain, bool ray_tracing, bool mesh_shaders) {
  // Resetting clears the flags and pNext links of an earlier build, so a second call with fewer
  // options leaves no stale link.
  chain = DeviceFeatureChain{};

  chain.features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
  chain.features.features.samplerAnisotropy = VK_TRUE;
  chain.features.features.shaderInt64 = VK_TRUE;
  chain.features.features.shaderInt16 = VK_TRUE;

  chain.vulkan11.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES;
  chain.vulkan11.storageBuffer16BitAccess = VK_TRUE;

  VkPhysicalDeviceVulkan12Features& v12 = chain.vulkan12;
  v12.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES;
  v12.storageBuffer8BitAccess = VK_TRUE;
  v12.shaderInt8 = VK_TRUE;
  v12.descriptorIndexing = VK_TRUE;
  v12.shaderSampledImageArrayNonUniformIndexing = VK_TRUE;
  v12.shaderStorageImageArrayNonUniformIndexing = VK_TRUE;
  v12.descriptorBindingSampledImageUpdateAfterBind = VK_TRUE;
  v12.descriptorBindingStorageImageUpdateAfterBind = VK_TRUE;
  v12.descriptorBindingUpdateUnusedWhilePending = VK_TRUE;
  v12.descriptorBindingPartiallyBound = VK_TRUE;
  v12.descriptorBindingVariableDescriptorCount = VK_TRUE;
  v12.runtimeDescriptorArray = VK_TRUE;
  v12.bufferDeviceAddress = VK_TRUE;

  chain.vulkan13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
  chain.vulkan13.synchronization2 = VK_TRUE;
  chain.vulkan13.dynamicRendering = VK_TRUE;
  chain.vulkan13.maintenance4 = VK_TRUE;

  chain.ray_query.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR;
  chain.ray_query.rayQuery = VK_TRUE;
  chain.acceleration_structure.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR;
  chain.acceleration_structure.accelerationStructure = VK_TRUE;
  chain.acceleration_structure.descriptorBindingAccelerationStructureUpdateAfterBind = VK_TRUE;
  chain.mesh_shader.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MESH_SHADER_FEATURES_EXT;
  chain.mesh_shader.meshShader = VK_TRUE;

  chain.features.pNext = &chain.vulkan11;
  chain.vulkan11.pNext = &chain.vulkan12;
  chain.vulkan12.pNext = &chain.vulkan13;
  // tail points at the pNext field that the next record is linked into; each optional block links
  // its records there and moves tail to its own last pNext.
  void** tail = &chain.vulkan13.pNext;
  if (ray_tracing) {
    *tail = &chain.ray_query;
    chain.ray_query.pNext = &chain.acceleration_structure;
    tail = &chain.acceleration_structure.pNext;
  }
  // Example: with ray_tracing false and mesh_shaders true, vulkan13.pNext points straight at
  // mesh_shader.
  if (mesh_shaders) {
    *tail = &chain.mesh_shader;
    tail = &chain.mesh_shader.pNext;
  }
  *tail = nullptr;
}
