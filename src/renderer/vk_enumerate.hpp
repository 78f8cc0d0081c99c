#pragma once

#include "renderer/vk_check.hpp"

#include <cstdint>
#include <vector>

// The two-call idiom of the Vulkan list queries: ask for the count, then the
// items, and ask again when the list grew in between (VK_INCOMPLETE).
template <class T, class Function, class... Args>
Result<std::vector<T>> vk_enumerate(Function function, Args... args) {
  for (;;) {
    uint32_t count = 0;
    VK_CHECK(function(args..., &count, nullptr));
    std::vector<T> items(count);
    const VkResult result = function(args..., &count, items.data());
    if (result == VK_INCOMPLETE) continue;
    if (result != VK_SUCCESS) return vk_error(result);
    items.resize(count);
    return items;
  }
}
