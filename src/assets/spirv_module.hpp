#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// What a compiled shader program must be before a driver sees it: a driver
// given a wrong, cut or misplaced module may crash inside vkCreateShaderModule
// or the pipeline build rather than return a result code.

// The stages the renderer loads programs for; each value is the SPIR-V
// execution model of the stage.
enum class ShaderStage : uint32_t { Vertex = 0, Fragment = 4, Compute = 5, Mesh = 5365 };

// None when the words are SPIR-V a Vulkan 1.3 device takes (magic number,
// version 1.0 to 1.6, instructions that fill the module exactly) and hold the
// entry point "main" for `stage`; otherwise the fault, phrased to follow the
// resource's name ("is cut short or damaged: ...").
std::optional<std::string> spirv_fault(std::span<const uint32_t> words, ShaderStage stage);
