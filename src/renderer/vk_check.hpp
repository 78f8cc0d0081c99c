#pragma once

#include "common/result.hpp"
#include "renderer/vulkan_functions.hpp"

#include <string>

// The enumerator name of a result code ("VK_ERROR_DEVICE_LOST"); codes this
// header version does not know read "VkResult <number>".
std::string vk_result_name(VkResult result);

// An error value whose message is the result code's name.
Error vk_error(VkResult result);

// Success for VK_SUCCESS, otherwise the code as an error. Codes that carry
// meaning besides success (VK_SUBOPTIMAL_KHR, VK_NOT_READY) are the caller's.
inline Result<void> vk_check(VkResult result) {
  if (result == VK_SUCCESS) return {};
  return vk_error(result);
}

// Returns the code of a failed call as an error from the enclosing function,
// which returns a Result of any type.
#define VK_CHECK(call)                                              \
  do {                                                              \
    const VkResult vk_check_result_ = (call);                       \
    if (vk_check_result_ != VK_SUCCESS) return vk_error(vk_check_result_); \
  } while (0)
