// A measuring-only Vulkan layer: after every vkQueuePresentKHR it appends the
// monotonic time in nanoseconds, one line each, to the file named by
// TESSARY_PRESENT_LOG. It changes nothing the program does. It serves one
// instance and one device at a time, which is all the player makes.
#include <vulkan/vk_layer.h>
#include <vulkan/vulkan.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// Makes the two proc-address entry points visible in the shared object, so the loader can find
// them by name even when symbols are hidden by default.
#define EXPORT __attribute__((visibility("default")))

// The next layer's (or driver's) lookup functions and present, captured as the instance and device
// are created; they are process-wide, so a second instance or device would overwrite them.
static PFN_vkGetInstanceProcAddr next_instance_proc;
static PFN_vkGetDeviceProcAddr next_device_proc;
static PFN_vkQueuePresentKHR next_present;
// -1 means no logging: the variable was unset, the open failed, or a write failed.
static int log_fd = -1;

// Each line is seconds times 1e9 plus nanoseconds, for example tv_sec 2 and tv_nsec 5 give
// "2000000005\n"; 32 bytes hold any long long plus a newline.
static void log_present_time(void) {
  if (log_fd < 0) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[32];
  const int length = snprintf(line, sizeof line, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
  // A short or failed write closes the file and turns logging off for the rest of the process, so
  // no partial lines follow.
  if (write(log_fd, line, (size_t)length) != length) {
    close(log_fd);
    log_fd = -1;
  }
}

// The time is taken after the next present returns, and it is logged whatever the result; the
// result is passed back unchanged.
static VKAPI_ATTR VkResult VKAPI_CALL present(VkQueue queue, const VkPresentInfoKHR* info) {
  const VkResult result = next_present(queue, info);
  log_present_time();
  return result;
}

static VKAPI_ATTR VkResult VKAPI_CALL create_instance(const VkInstanceCreateInfo* info,
                                                      const VkAllocationCallbacks* allocator, VkInstance* instance) {
  // The loader puts its link info somewhere in the pNext chain; without it the layer cannot reach
  // the next one.
  VkLayerInstanceCreateInfo* link = (VkLayerInstanceCreateInfo*)info->pNext;
  while (link && !(link->sType == VK_STRUCTURE_TYPE_LOADER_INSTANCE_CREATE_INFO && link->function == VK_LAYER_LINK_INFO))
    link = (VkLayerInstanceCreateInfo*)link->pNext;
  if (!link) return VK_ERROR_INITIALIZATION_FAILED;
  next_instance_proc = link->u.pLayerInfo->pfnNextGetInstanceProcAddr;
  // Advancing the link before calling down lets the next layer find its own entry in the same
  // chain.
  link->u.pLayerInfo = link->u.pLayerInfo->pNext;
  PFN_vkCreateInstance next_create = (PFN_vkCreateInstance)next_instance_proc(VK_NULL_HANDLE, "vkCreateInstance");
  const char* path = getenv("TESSARY_PRESENT_LOG");
  // Opened only on the first instance; O_APPEND adds to an existing log.
  if (path && log_fd < 0) log_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  return next_create(info, allocator, instance);
}

static VKAPI_ATTR VkResult VKAPI_CALL create_device(VkPhysicalDevice physical_device, const VkDeviceCreateInfo* info,
                                                    const VkAllocationCallbacks* allocator, VkDevice* device) {
  VkLayerDeviceCreateInfo* link = (VkLayerDeviceCreateInfo*)info->pNext;
  while (link && !(link->sType == VK_STRUCTURE_TYPE_LOADER_DEVICE_CREATE_INFO && link->function == VK_LAYER_LINK_INFO))
    link = (VkLayerDeviceCreateInfo*)link->pNext;
  if (!link) return VK_ERROR_INITIALIZATION_FAILED;
  PFN_vkGetInstanceProcAddr instance_proc = link->u.pLayerInfo->pfnNextGetInstanceProcAddr;
  next_device_proc = link->u.pLayerInfo->pfnNextGetDeviceProcAddr;
  link->u.pLayerInfo = link->u.pLayerInfo->pNext;
  PFN_vkCreateDevice next_create = (PFN_vkCreateDevice)instance_proc(VK_NULL_HANDLE, "vkCreateDevice");
  const VkResult result = next_create(physical_device, info, allocator, device);
  // Looked up only when creation succeeds, from the new device.
  if (result == VK_SUCCESS) next_present = (PFN_vkQueuePresentKHR)next_device_proc(*device, "vkQueuePresentKHR");
  return result;
}

EXPORT VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL tessary_present_time_GetDeviceProcAddr(VkDevice device,
                                                                                        const char* name) {
  // Only present and this lookup itself are intercepted at device level; every other name goes to
  // the next layer.
  if (strcmp(name, "vkQueuePresentKHR") == 0) return (PFN_vkVoidFunction)present;
  if (strcmp(name, "vkGetDeviceProcAddr") == 0) return (PFN_vkVoidFunction)tessary_present_time_GetDeviceProcAddr;
  return next_device_proc(device, name);
}

EXPORT VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL tessary_present_time_GetInstanceProcAddr(VkInstance instance,
                                                                                          const char* name) {
  if (strcmp(name, "vkCreateInstance") == 0) return (PFN_vkVoidFunction)create_instance;
  if (strcmp(name, "vkCreateDevice") == 0) return (PFN_vkVoidFunction)create_device;
  if (strcmp(name, "vkGetInstanceProcAddr") == 0) return (PFN_vkVoidFunction)tessary_present_time_GetInstanceProcAddr;
  if (strcmp(name, "vkGetDeviceProcAddr") == 0) return (PFN_vkVoidFunction)tessary_present_time_GetDeviceProcAddr;
  if (strcmp(name, "vkQueuePresentKHR") == 0) return (PFN_vkVoidFunction)present;
  // Before any instance exists, unknown names give NULL.
  return next_instance_proc ? next_instance_proc(instance, name) : NULL;
}
