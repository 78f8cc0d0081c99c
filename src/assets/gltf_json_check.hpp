#pragma once

#include <string_view>

#include "common/result.hpp"

// Deepest nesting of arrays and objects a model's JSON may have. The glTF
// reader recurses once per level, so a deeper text would overflow the stack.
constexpr size_t kMaxGltfJsonDepth = 512;

// Checks a glTF document's JSON text for what the glTF reader would crash on
// or silently drop: nesting deeper than kMaxGltfJsonDepth, and byte offsets
// and strides that are not non-negative integers (the reader reads those as
// 0). Text that is not JSON passes, so the reader reports its own error.
Result<void> check_gltf_json(std::string_view text);
