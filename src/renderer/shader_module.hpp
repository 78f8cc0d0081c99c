#pragma once

#include "assets/spirv_module.hpp"
#include "common/result.hpp"
#include "renderer/debug_names.hpp"
#include "renderer/vulkan_functions.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The SPIR-V of a pre-compiled shader resource as little-endian 32-bit words,
// copied from the resource's payload. The program stops, naming the key, for a
// missing resource, one not sealed under its key, an empty payload or one whose
// size is not a multiple of 4, and one that is no SPIR-V a Vulkan 1.3 device
// takes or has no entry point "main" for `stage` (assets/spirv_module.hpp).
std::vector<uint32_t> load_spirv_resource(std::string_view key, ShaderStage stage);

// A module over the words (code size = word count x 4, no flags), or the result code.
Result<VkShaderModule> build_shader_module(const DeviceFunctions& device, std::span<const uint32_t> words);

// load_spirv_resource and build_shader_module in one step; the module is named after its key.
Result<VkShaderModule> load_shader_module(const DeviceFunctions& device, std::string_view key, ShaderStage stage,
                                          const DebugNames& debug_names);
