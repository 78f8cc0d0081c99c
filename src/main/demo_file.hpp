#pragma once

#include "common/result.hpp"
#include "timeline/config.hpp"

#include <filesystem>
#include <string>

// The whole file as UTF-8 text.
Result<std::string> read_demo_file(const std::filesystem::path& path);

// "{name} - {group} ({party})".
std::string window_title(const Demo& demo);
