#pragma once

#include "common/result.hpp"
#include "timeline/config.hpp"

#include <filesystem>
#include <string>

// A demo description is a few kilobytes; a larger file is refused before it
// is read, so a stranger's file cannot take the memory or the time.
constexpr size_t kMaxDemoFileSize = size_t{16} << 20;

// The whole file as UTF-8 text.
Result<std::string> read_demo_file(const std::filesystem::path& path);

// "{name} - {group} ({party})", each text cut after 100 characters with "...".
std::string window_title(const Demo& demo);
