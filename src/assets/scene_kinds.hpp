#pragma once

#include <cstdint>

// The numbers a scene gives its node kinds and animated properties: the same
// in the converted glTF model and in the scene resource written from it.

constexpr uint32_t kNodeKindEmpty = 0;  // neither camera nor mesh
constexpr uint32_t kNodeKindCamera = 1;
constexpr uint32_t kNodeKindMesh = 2;

constexpr uint32_t kChannelTranslation = 0;  // the scene resource reads every value but 1 and 2 so
constexpr uint32_t kChannelRotation = 1;
constexpr uint32_t kChannelScale = 2;
