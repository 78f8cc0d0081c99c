#pragma once

#include "common/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// How an include directive names its file: #include "name" or #include <name>.
enum class IncludeType { Relative, Standard };

struct ResolvedInclude {
  std::string name;     // the requested name as written, not the joined path
  std::string content;  // the file's text
};

// Shader includes are looked up here, relative to the working directory.
inline constexpr std::string_view kShaderIncludeDirectory = "shaders";

// The text of `directory`/`name` (or of `name` alone without a directory), or
// nothing when it is not a readable regular file holding valid UTF-8.
std::optional<std::string> read_include_file(const std::optional<std::filesystem::path>& directory,
                                             std::string_view name);

// Resolves a quoted include against `directory`. Angle-bracket includes, names
// that would leave the directory (absolute, or with a ".." part) and files that
// cannot be read all fail with "Failed to load included shader code from {}.".
Result<ResolvedInclude> resolve_shader_include(
    std::string_view requested, IncludeType type,
    const std::filesystem::path& directory = kShaderIncludeDirectory);
