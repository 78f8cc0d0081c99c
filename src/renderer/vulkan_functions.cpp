/*
 * Fills the function tables. dlopen opens the loader library and dlsym takes
 * vkGetInstanceProcAddr; every other command is looked up through it. Global commands use a null
 * instance, instance-level commands use the instance, and device-level commands use the instance
 * table's vkGetDeviceProcAddr. Each load expands one of the header's name lists through a macro
 * and returns on the first name that resolves to null.
 */
#include "renderer/vulkan_functions.hpp"

#include <dlfcn.h>

#include <string>

const char* const kVulkanLibraryName = "libvulkan.so.1";

namespace {

Error missing_function(const char* name) {
  return Error("Vulkan function " + std::string(name) + " is not available");
}

}  // namespace

Result<VulkanLoader> load_vulkan_loader(const char* library_name) {
  VulkanLoader loader;
  // RTLD_NOW resolves the library's symbols at open time; RTLD_LOCAL keeps them out of the global
  // symbol namespace.
  loader.library = dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
  if (!loader.library) {
    // dlerror can return null, so the fallback reason names the library that failed to open.
    const char* reason = dlerror();
    return Error("Failed to load Vulkan library from system",
                 Error(reason ? reason : std::string("cannot open ") + library_name));
  }
  loader.vkGetInstanceProcAddr =
      reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(loader.library, "vkGetInstanceProcAddr"));
  if (!loader.vkGetInstanceProcAddr) {
    // The library is closed on each failure path, so a failed load leaves no handle open.
    dlclose(loader.library);
    return Error("Failed to load Vulkan library from system",
                 Error(std::string(library_name) + " has no vkGetInstanceProcAddr"));
  }
// Global commands are queried with a null instance, as Vulkan requires for them.
#define TESSARY_LOAD(name)                                                                     \
  loader.name = reinterpret_cast<PFN_##name>(loader.vkGetInstanceProcAddr(nullptr, #name));   \
  if (!loader.name) {                                                                          \
    dlclose(loader.library);                                                                   \
    return Error("Failed to load Vulkan library from system", missing_function(#name));       \
  }
  TESSARY_VK_GLOBAL_FUNCTIONS(TESSARY_LOAD)
#undef TESSARY_LOAD
  return loader;
}

void unload_vulkan_loader(VulkanLoader& loader) {
  if (loader.library) dlclose(loader.library);
  // Resetting to a default loader nulls the handle and every pointer, so a second call does
  // nothing.
  loader = VulkanLoader{};
}

// The surface and debug-utils tables use this macro too, because those instance-extension commands
// resolve through the instance.
#define TESSARY_LOAD_INSTANCE(name)                                                       \
  table.name = reinterpret_cast<PFN_##name>(loader.vkGetInstanceProcAddr(instance, #name)); \
  if (!table.name) return missing_function(#name);

Result<InstanceFunctions> load_instance_functions(const VulkanLoader& loader, VkInstance instance) {
  InstanceFunctions table;
  table.handle = instance;
  TESSARY_VK_INSTANCE_FUNCTIONS(TESSARY_LOAD_INSTANCE)
  return table;
}

Result<SurfaceFunctions> load_surface_functions(const VulkanLoader& loader, VkInstance instance) {
  SurfaceFunctions table;
  table.instance = instance;
  TESSARY_VK_SURFACE_FUNCTIONS(TESSARY_LOAD_INSTANCE)
  return table;
}

Result<DebugUtilsFunctions> load_debug_utils_functions(const VulkanLoader& loader, VkInstance instance) {
  DebugUtilsFunctions table;
  table.instance = instance;
  TESSARY_VK_DEBUG_UTILS_FUNCTIONS(TESSARY_LOAD_INSTANCE)
  return table;
}

#undef TESSARY_LOAD_INSTANCE

// Device-level commands come from the instance table's vkGetDeviceProcAddr, so
// load_instance_functions must have succeeded first.
#define TESSARY_LOAD_DEVICE(name)                                                       \
  table.name = reinterpret_cast<PFN_##name>(instance.vkGetDeviceProcAddr(device, #name)); \
  if (!table.name) return missing_function(#name);

Result<DeviceFunctions> load_device_functions(const InstanceFunctions& instance, VkDevice device) {
  DeviceFunctions table;
  table.handle = device;
  TESSARY_VK_DEVICE_FUNCTIONS(TESSARY_LOAD_DEVICE)
  return table;
}

Result<SwapchainFunctions> load_swapchain_functions(const InstanceFunctions& instance, VkDevice device) {
  SwapchainFunctions table;
  table.device = device;
  TESSARY_VK_SWAPCHAIN_FUNCTIONS(TESSARY_LOAD_DEVICE)
  return table;
}

Result<AccelerationStructureFunctions> load_acceleration_structure_functions(
    const InstanceFunctions& instance, VkDevice device) {
  AccelerationStructureFunctions table;
  table.device = device;
  TESSARY_VK_ACCELERATION_STRUCTURE_FUNCTIONS(TESSARY_LOAD_DEVICE)
  return table;
}

Result<MeshShaderFunctions> load_mesh_shader_functions(const InstanceFunctions& instance, VkDevice device) {
  MeshShaderFunctions table;
  table.device = device;
  TESSARY_VK_MESH_SHADER_FUNCTIONS(TESSARY_LOAD_DEVICE)
  return table;
}

#undef TESSARY_LOAD_DEVICE
