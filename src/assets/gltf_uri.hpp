#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.hpp"

// The file a URI of a glTF model names. Only relative paths that stay inside
// the model's folder are read: absolute paths, ".." components, schemes (and
// drive letters) are refused, and so is a path that leaves the folder
// through a symbolic link. data: URIs never get here; they are decoded in place.
Result<std::filesystem::path> resolve_model_uri(const std::filesystem::path& folder, std::string_view uri);
