#pragma once

#include "renderer/vulkan_functions.hpp"

#include <iostream>
#include <span>
#include <vector>

// Extension groups are enabled all or nothing.
inline constexpr const char* kDebugGroup[] = {"VK_EXT_debug_utils"};
inline constexpr const char* kMeshShaderGroup[] = {"VK_EXT_mesh_shader"};
inline constexpr const char* kRayTracingGroup[] = {"VK_KHR_acceleration_structure",
                                                   "VK_KHR_deferred_host_operations", "VK_KHR_ray_query"};

// Appends the whole group to `names` when every one of its names is offered,
// and prints "{name}: Enabled" or "{name}: Disabled" for each name. An empty
// group counts as enabled and prints nothing.
bool enable_extension_group(std::span<const VkExtensionProperties> offered, std::vector<const char*>& names,
                            std::span<const char* const> group, std::ostream& out = std::cout);
