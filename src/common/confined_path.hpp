#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.hpp"

// `name` joined to `folder` when the result stays inside that folder: a
// relative path (no leading separator), no ".." part ('/' and '\' both
// separate parts), no NUL byte, and no symbolic link on the way that leads
// out of the folder. Otherwise an error that says why.
Result<std::filesystem::path> confined_path(const std::filesystem::path& folder, std::string_view name);
