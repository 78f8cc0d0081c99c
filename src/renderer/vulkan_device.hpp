#pragma once

#include "common/result.hpp"
#include "renderer/vulkan_functions.hpp"

#include <cstddef>
#include <iostream>
#include <optional>
#include <span>
#include <vector>

// The instance extension list: the window surface's extensions, then the debug
// group (which prints its line). Error: the listing's result code.
Result<std::vector<const char*>> instance_extension_list(const VulkanLoader& loader,
                                                         std::span<const char* const> surface_extensions,
                                                         bool& debug_utils_enabled);

// A Vulkan 1.3 instance without layers or names.
// Error: "Failed to create Vulkan instance", caused by the result code.
Result<VkInstance> create_instance(const VulkanLoader& loader, std::span<const char* const> extensions);

// Prints the device list and the choice, and returns the chosen device.
// Error: the listing's result code, or a position past the list.
Result<VkPhysicalDevice> choose_physical_device(const InstanceFunctions& instance,
                                                std::optional<size_t> device_index, std::ostream& out = std::cout);

struct DeviceSetup {
  VkDevice device = VK_NULL_HANDLE;
  bool mesh_shaders = false;  // the mesh-shader group was enabled
  bool ray_tracing = false;   // the ray-tracing group was enabled
};

// Builds the device extension list (swapchain, then the allowed groups, which
// print their lines) and creates the device with one queue of family 0 and the
// fixed feature chain. Error: the result code.
Result<DeviceSetup> create_device(const InstanceFunctions& instance, VkPhysicalDevice physical_device,
                                  bool allow_mesh_shaders, bool allow_raytracing);
