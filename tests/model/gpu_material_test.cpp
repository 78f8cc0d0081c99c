/*
 * Tests `gpu_material`, which packs a MaterialInfo's three slots into a GpuMaterial, and
 * `default_gpu_material`.
 */
#include "model/gpu_material.hpp"

#include <gtest/gtest.h>

TEST(GpuMaterial, ImageSlotsNameTheirTextureElementAndColourSlotsKeepTheColour) {
  MaterialInfo material{};
  material.slots[0] = {0, kMaterialSlotImage, 3, 0};
  material.slots[1] = {1, kMaterialSlotColor, 0xFF00FF00u, 0};
  material.slots[2] = {2, kMaterialSlotImage, 5, 0};
  const GpuMaterial gpu = gpu_material(material);
  // Bit i of flags is set where slot i holds a colour, here only slot 1, giving 2; image slots
  // store their value plus one (3 becomes 4, 5 becomes 6), and colours are kept as they are.
  EXPECT_EQ(gpu.flags, 2u);
  EXPECT_EQ(gpu.slot_values[0], 4u);
  EXPECT_EQ(gpu.slot_values[1], 0xFF00FF00u);
  EXPECT_EQ(gpu.slot_values[2], 6u);
}

TEST(GpuMaterial, SlotPositionDecidesTheRoleNotItsUsage) {
  MaterialInfo material{};
  material.slots[0] = {2, kMaterialSlotColor, 0x11223344u, 0};
  material.slots[1] = {0, kMaterialSlotImage, 0, 0};
  material.slots[2] = {1, kMaterialSlotColor, 7, 0};
  const GpuMaterial gpu = gpu_material(material);
  // Colours in slots 0 and 2 give 1 | 4 = 5 whatever each slot's first field says; image value 0
  // becomes 1.
  EXPECT_EQ(gpu.flags, 5u);
  EXPECT_EQ(gpu.slot_values[0], 0x11223344u);
  EXPECT_EQ(gpu.slot_values[1], 1u);
  EXPECT_EQ(gpu.slot_values[2], 7u);
}

TEST(GpuMaterial, DefaultIsGltfsDefaultMaterialAllAsColours) {
  const GpuMaterial gpu = default_gpu_material();
  // All three slots are colours, so all three bits are set, giving 7.
  EXPECT_EQ(gpu.flags, 7u);
  EXPECT_EQ(gpu.slot_values[0], 0xFFFFFFFFu);  // white, opaque
  EXPECT_EQ(gpu.slot_values[1], 0x0000FFFFu);  // metallic 1 in red, roughness 1 in green
  EXPECT_EQ(gpu.slot_values[2], 0x00FF0000u);  // normal (0, 0, 1)
}
