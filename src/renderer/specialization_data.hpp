#pragma once

#include "renderer/vulkan_functions.hpp"

#include <array>
#include <cstdint>

// The words every shader stage receives as specialization constants 0, 1, 2:
// the constant buffer's device address split in two, and the frame slot size.
struct SpecializationData {
  uint32_t constant_data_address_low = 0;
  uint32_t constant_data_address_high = 0;
  uint32_t frame_slot_size = 0;
  uint32_t zero = 0;
};
static_assert(sizeof(SpecializationData) == 16);

constexpr uint64_t kFrameSlotSize = 0x800000;

SpecializationData make_specialization_data(VkDeviceAddress constant_data_address);

// Map entries (id 0 at 0, id 1 at 4, id 2 at 8; 4 bytes each).
const std::array<VkSpecializationMapEntry, 3>& specialization_map_entries();

// The info attached to every shader stage; it points into `data`, which must outlive it.
VkSpecializationInfo specialization_info(const SpecializationData& data);

// Byte size of the constant buffer: one frame slot per swapchain image.
constexpr VkDeviceSize constant_buffer_size(uint32_t image_count) { return image_count * kFrameSlotSize; }
