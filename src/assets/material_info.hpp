#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// One texture slot of a material, as stored at the start of a material payload
// and as built by the glTF conversion. 24 bytes, little-endian.
struct MaterialSlot {
  uint64_t usage;  // 0 base colour, 1 metallic-roughness, 2 normal
  uint64_t kind;   // kMaterialSlotImage or kMaterialSlotColor
  uint32_t value;  // image index, or a colour packed as RGBA8 (red in bits 0-7)
  uint32_t unused;
};

constexpr uint64_t kMaterialSlotImage = 0;
constexpr uint64_t kMaterialSlotColor = 1;

// Slots in the order base colour, metallic-roughness, normal.
struct alignas(8) MaterialInfo {
  std::array<MaterialSlot, 3> slots;
};

static_assert(sizeof(MaterialSlot) == 24);
static_assert(offsetof(MaterialSlot, kind) == 8);
static_assert(offsetof(MaterialSlot, value) == 16);
static_assert(sizeof(MaterialInfo) == 72);
static_assert(alignof(MaterialInfo) == 8);
