#pragma once

#include "common/result.hpp"

#include <shaderc/shaderc.h>

// The shaderc compiler the renderer keeps for its lifetime. Shader programs
// arrive pre-compiled from the resource store, so nothing is compiled with it.
struct ShaderCompiler {
  shaderc_compiler_t compiler = nullptr;
};

// Compile options for Vulkan 1.3: includes resolved from the shaders
// directory, performance optimisation, warnings as errors, debug information.
// Null when shaderc cannot create them. Release with
// shaderc_compile_options_release.
shaderc_compile_options_t create_shader_compile_options();

// Creates the compiler and builds its compile options once, releasing them
// again before returning. An error means shaderc could not create one of them;
// renderer construction does not survive that.
Result<ShaderCompiler> create_shader_compiler();

// Returns the compiler to shaderc; a compiler already released is left alone.
void destroy_shader_compiler(ShaderCompiler& compiler);
