#pragma once

#include <vulkan/vulkan_core.h>

#include "assets/resource_formats.hpp"

// The Vulkan index type of an index width; kept apart so that the format
// readers stay free of Vulkan headers.
constexpr VkIndexType vk_index_type(IndexFormat format) {
  switch (format) {
    case IndexFormat::U8: return VK_INDEX_TYPE_UINT8_EXT;
    case IndexFormat::U16: return VK_INDEX_TYPE_UINT16;
    case IndexFormat::U32: return VK_INDEX_TYPE_UINT32;
  }
  return VK_INDEX_TYPE_UINT32;
}
