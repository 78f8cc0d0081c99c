/*
 * Packs a parsed material into the GPU layout: a bitmask marking which of the three slots hold
 * colours, and one value per slot.
 */
#include "model/gpu_material.hpp"

#include "assets/gltf_material.hpp"

GpuMaterial gpu_material(const MaterialInfo& material) {
  GpuMaterial result{};
  for (uint32_t k = 0; k < 3; ++k) {
    const MaterialSlot& slot = material.slots[k];
    if (slot.kind == kMaterialSlotColor) result.flags |= 1u << k;
    // An image slot with value 0 becomes texture element 1.
    result.slot_values[k] = slot.kind == kMaterialSlotImage ? slot.value + 1 : slot.value;
  }
  return result;
}

GpuMaterial default_gpu_material() { return gpu_material(gltf_default_material()); }
