/*
 * Creates and destroys a debug messenger that prints validation messages on standard error.
 * create_debug_messenger subscribes to warnings and errors of the general, validation and
 * performance kinds, all routed to print_message. destroy_debug_messenger takes the handle back
 * through the same function table.
 */
#include "renderer/debug_messenger.hpp"

#include "renderer/vk_check.hpp"

#include <cstdio>

namespace {

VKAPI_ATTR VkBool32 VKAPI_CALL print_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                             VkDebugUtilsMessageTypeFlagsEXT,
                                             const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
  // Only warning and error severities are subscribed, so anything below error is printed as a
  // warning.
  const char* level = severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT ? "error" : "warning";
  std::fprintf(stderr, "Vulkan %s: %s\n", level, data && data->pMessage ? data->pMessage : "");
  // VK_FALSE tells the layer to let the call that raised the message go on.
  return VK_FALSE;
}

}  // namespace

Result<VkDebugUtilsMessengerEXT> create_debug_messenger(const DebugUtilsFunctions& debug_utils) {
  VkDebugUtilsMessengerCreateInfoEXT create_info{};
  create_info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
  create_info.messageSeverity =
      VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
  create_info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                            VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                            VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
  create_info.pfnUserCallback = print_message;
  VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
  VK_CHECK(debug_utils.vkCreateDebugUtilsMessengerEXT(debug_utils.instance, &create_info, nullptr, &messenger));
  return messenger;
}

void destroy_debug_messenger(const DebugUtilsFunctions& debug_utils, VkDebugUtilsMessengerEXT messenger) {
  // A null handle is skipped, so a messenger that was never created needs no special case.
  if (messenger != VK_NULL_HANDLE) debug_utils.vkDestroyDebugUtilsMessengerEXT(debug_utils.instance, messenger, nullptr);
}
