/*
 * Wraps shaderc: a compiler handle plus a factory for compile options whose #include directives
 * are answered by resolve_shader_include. Each include result is heap-allocated together with its
 * strings, so the pointers shaderc reads stay valid until shaderc calls the release callback. That
 * callback deletes the result.
 */
#include "renderer/shader_compiler.hpp"

#include "renderer/include_resolver.hpp"

#include <string>

namespace {

// Owns the strings shaderc reads until it hands the result back for release.
struct IncludeResultHolder {
  shaderc_include_result result{};
  std::string source_name;
  std::string content;
};

shaderc_include_result* resolve_include_callback(void* /*user_data*/, const char* requested_source,
                                                 int type, const char* /*requesting_source*/,
                                                 size_t /*include_depth*/) {
  // Any type other than standard is treated as a relative include.
  const auto include_type =
      type == shaderc_include_type_standard ? IncludeType::Standard : IncludeType::Relative;
  auto resolved = resolve_shader_include(requested_source, include_type);

  // The holder outlives this call. It is deleted only when shaderc passes the result to
  // release_include_callback.
  auto* holder = new IncludeResultHolder;
  if (resolved) {
    holder->source_name = std::move(resolved->name);
    holder->content = std::move(resolved->content);
  } else {
    // shaderc reads an empty source name as failure, the content as its message.
    holder->content = resolved.error().message;
  }
  // The pointers are taken after both strings have their final contents, because a later change to
  // a string could move its buffer.
  holder->result.source_name = holder->source_name.c_str();
  holder->result.source_name_length = holder->source_name.size();
  holder->result.content = holder->content.c_str();
  holder->result.content_length = holder->content.size();
  // user_data points back at the holder, so the release callback can find it from the result
  // alone.
  holder->result.user_data = holder;
  return &holder->result;
}

void release_include_callback(void* /*user_data*/, shaderc_include_result* result) {
  // The cast matches the type that resolve_include_callback allocated.
  delete static_cast<IncludeResultHolder*>(result->user_data);
}

}  // namespace

shaderc_compile_options_t create_shader_compile_options() {
  shaderc_compile_options_t options = shaderc_compile_options_initialize();
  if (!options) return nullptr;
  // No user data is passed, because both callbacks work without state.
  shaderc_compile_options_set_include_callbacks(options, resolve_include_callback,
                                                release_include_callback, nullptr);
  shaderc_compile_options_set_target_env(options, shaderc_target_env_vulkan,
                                         shaderc_env_version_vulkan_1_3);
  shaderc_compile_options_set_optimization_level(options, shaderc_optimization_level_performance);
  shaderc_compile_options_set_warnings_as_errors(options);
  shaderc_compile_options_set_generate_debug_info(options);
  return options;
}

Result<ShaderCompiler> create_shader_compiler() {
  ShaderCompiler compiler{shaderc_compiler_initialize()};
  if (!compiler.compiler) return Error("Failed to create the shader compiler");
  shaderc_compile_options_t options = create_shader_compile_options();
  // When the options fail, the compiler is released again, so an error leaves nothing allocated.
  if (!options) {
    destroy_shader_compiler(compiler);
    return Error("Failed to create the shader compile options");
  }
  shaderc_compile_options_release(options);
  return compiler;
}

void destroy_shader_compiler(ShaderCompiler& compiler) {
  // A null handle returns early, and the handle is nulled after release, so a second call does
  // nothing.
  if (!compiler.compiler) return;
  shaderc_compiler_release(compiler.compiler);
  compiler.compiler = nullptr;
}
