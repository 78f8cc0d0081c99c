#include "model/gpu_material.hpp"

#include "assets/gltf_material.hpp"

GpuMaterial gpu_material(const MaterialInfo& material) {
  GpuMaterial result{};
  for (uint32_t k = 0; k < 3; ++k) {
    const MaterialSlot& slot = material.slots[k];
    if (slot.kind == kMaterialSlotColor) result.flags |= 1u << k;
    result.slot_values[k] = slot.kind == kMaterialSlotImage ? slot.value + 1 : slot.value;
  }
  return result;
}

GpuMaterial default_gpu_material() {
  // The conversion's own packing: metallic in red, roughness in green.
  const MaterialSlotSource sources[3] = {pack_color_rgba8({1, 1, 1, 1}), pack_color_rgba8({0, 1, 0, 0}),
                                         pack_color_rgba8({0, 0, 1, 0})};
  MaterialInfo material{};
  for (uint64_t k = 0; k < 3; ++k) material.slots[k] = {k, sources[k].kind, sources[k].value, 0};
  return gpu_material(material);
}
