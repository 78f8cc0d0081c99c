/*
 * Packs the constant buffer's device address and the frame slot size into three 32-bit
 * specialization constants for pipeline creation. They have IDs 0, 1 and 2 at byte offsets 0, 4
 * and 8. The map entries live in static storage, while the data stays with the caller.
 */
#include "renderer/specialization_data.hpp"

SpecializationData make_specialization_data(VkDeviceAddress constant_data_address) {
  SpecializationData data;
  // The 64-bit address is split into two 32-bit halves. Example: 0x0000000123456780 gives a low
  // half of 0x23456780 and a high half of 0x1.
  data.constant_data_address_low = static_cast<uint32_t>(constant_data_address & 0xFFFFFFFFu);
  data.constant_data_address_high = static_cast<uint32_t>(constant_data_address >> 32);
  data.frame_slot_size = static_cast<uint32_t>(kFrameSlotSize);
  return data;
}

const std::array<VkSpecializationMapEntry, 3>& specialization_map_entries() {
  // The array is static, so the pointer handed out in pMapEntries stays valid after the function
  // returns.
  static const std::array<VkSpecializationMapEntry, 3> entries{{
      {0, 0, 4},
      {1, 4, 4},
      {2, 8, 4},
  }};
  return entries;
}

VkSpecializationInfo specialization_info(const SpecializationData& data) {
  VkSpecializationInfo info{};
  info.mapEntryCount = static_cast<uint32_t>(specialization_map_entries().size());
  info.pMapEntries = specialization_map_entries().data();
  info.dataSize = sizeof(SpecializationData);
  // The info points at the caller's data, so that data must outlive every pipeline creation call
  // that uses this info.
  info.pData = &data;
  return info;
}
