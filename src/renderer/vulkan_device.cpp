/*
 * Creates the Vulkan instance and the logical device. instance_extension_list and create_instance
 * come first and use the loader's global commands. choose_physical_device and create_device then
 * use the instance table. Optional extension groups go through enable_extension_group, whose
 * results come back to the caller as the debug, mesh-shader and ray-tracing flags.
 */
#include "renderer/vulkan_device.hpp"

#include "renderer/device_features.hpp"
#include "renderer/device_selection.hpp"
#include "renderer/extension_groups.hpp"
#include "renderer/vk_check.hpp"
#include "renderer/vk_enumerate.hpp"

Result<std::vector<const char*>> instance_extension_list(const VulkanLoader& loader,
                                                         std::span<const char* const> surface_extensions,
                                                         bool& debug_utils_enabled) {
  // A null layer name lists the extensions of the implementation and its implicit layers. The cast
  // gives the forwarded argument the parameter's pointer type.
  auto offered = vk_enumerate<VkExtensionProperties>(loader.vkEnumerateInstanceExtensionProperties,
                                                     static_cast<const char*>(nullptr));
  if (!offered) return std::move(offered).error();
  // Only the pointers are copied, not the strings, so the caller's strings must outlive the
  // returned list.
  std::vector<const char*> names(surface_extensions.begin(), surface_extensions.end());
  debug_utils_enabled = enable_extension_group(*offered, names, kDebugGroup);
  return names;
}

Result<VkInstance> create_instance(const VulkanLoader& loader, std::span<const char* const> extensions) {
  VkApplicationInfo application{};
  application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  // The API version is set to 1.3, matching the version lists of the device table.
  application.apiVersion = VK_MAKE_API_VERSION(0, 1, 3, 0);
  VkInstanceCreateInfo create_info{};
  create_info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  create_info.pApplicationInfo = &application;
  create_info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
  create_info.ppEnabledExtensionNames = extensions.data();
  VkInstance instance = VK_NULL_HANDLE;
  const VkResult result = loader.vkCreateInstance(&create_info, nullptr, &instance);
  // The result code becomes the cause under a fixed message, unlike the VK_CHECK calls, which
  // return the code alone.
  if (result != VK_SUCCESS) return Error("Failed to create Vulkan instance", vk_error(result));
  return instance;
}

Result<VkPhysicalDevice> choose_physical_device(const InstanceFunctions& instance,
                                                std::optional<size_t> device_index, std::ostream& out) {
  auto devices = vk_enumerate<VkPhysicalDevice>(instance.vkEnumeratePhysicalDevices, instance.handle);
  if (!devices) return std::move(devices).error();

  out << "Available Vulkan Devices:\n";
  for (size_t position = 0; position < devices->size(); ++position) {
    VkPhysicalDeviceProperties properties{};
    instance.vkGetPhysicalDeviceProperties((*devices)[position], &properties);
    // The list is printed before choosing, so it is shown even when the requested position is out
    // of range.
    out << "Device " << position << ": " << device_name_text(properties.deviceName, sizeof properties.deviceName)
        << '\n';
  }

  auto position = choose_device_position(device_index, devices->size());
  if (!position) return std::move(position).error();
  // choose_device_position has already rejected positions past the list, so this index is in
  // range.
  const VkPhysicalDevice chosen = (*devices)[*position];
  VkPhysicalDeviceProperties properties{};
  instance.vkGetPhysicalDeviceProperties(chosen, &properties);
  out << "Selected Device " << *position << ": "
      << device_name_text(properties.deviceName, sizeof properties.deviceName) << '\n';
  return chosen;
}

Result<DeviceSetup> create_device(const InstanceFunctions& instance, VkPhysicalDevice physical_device,
                                  bool allow_mesh_shaders, bool allow_raytracing) {
  auto offered = vk_enumerate<VkExtensionProperties>(instance.vkEnumerateDeviceExtensionProperties,
                                                     physical_device, static_cast<const char*>(nullptr));
  if (!offered) return std::move(offered).error();

  DeviceSetup setup;
  // VK_KHR_swapchain always comes first, and the allowed groups are appended after it. A
  // disallowed group leaves its flag false.
  std::vector<const char*> names{"VK_KHR_swapchain"};
  if (allow_mesh_shaders) setup.mesh_shaders = enable_extension_group(*offered, names, kMeshShaderGroup);
  if (allow_raytracing) setup.ray_tracing = enable_extension_group(*offered, names, kRayTracingGroup);

  // priority, queue_info, features and names are read by vkCreateDevice through pointers, so they
  // must stay in scope until that call.
  const float priority = 1.0f;
  VkDeviceQueueCreateInfo queue_info{};
  queue_info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  queue_info.queueFamilyIndex = 0;
  queue_info.queueCount = 1;
  queue_info.pQueuePriorities = &priority;

  DeviceFeatureChain features;
  // The chain depends on which groups ended up enabled, so it is built after the extension list.
  build_device_feature_chain(features, setup.ray_tracing, setup.mesh_shaders);

  VkDeviceCreateInfo create_info{};
  create_info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  create_info.pNext = &features.features;
  create_info.queueCreateInfoCount = 1;
  create_info.pQueueCreateInfos = &queue_info;
  create_info.enabledExtensionCount = static_cast<uint32_t>(names.size());
  create_info.ppEnabledExtensionNames = names.data();
  VK_CHECK(instance.vkCreateDevice(physical_device, &create_info, nullptr, &setup.device));
  return setup;
}
