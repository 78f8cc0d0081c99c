#pragma once

#include "common/result.hpp"
#include "renderer/vulkan_functions.hpp"

// Prints the validation layer's warnings and errors on standard error, so a
// developer sees them while the program runs.
Result<VkDebugUtilsMessengerEXT> create_debug_messenger(const DebugUtilsFunctions& debug_utils);

void destroy_debug_messenger(const DebugUtilsFunctions& debug_utils, VkDebugUtilsMessengerEXT messenger);
