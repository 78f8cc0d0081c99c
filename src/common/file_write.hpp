#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "common/result.hpp"

// Writing a file so that its final name never shows a partial file: the bytes
// go to a new temporary file in the same folder, which is then renamed over
// the final name. Errors carry the system's reason ("No space left on device").

// A new file next to `path` (its name plus a unique suffix) holding `bytes`.
// On failure nothing of it is left.
Result<std::filesystem::path> write_temporary_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Renames a file made by write_temporary_file to its final name; on failure
// the temporary file is removed.
Result<void> replace_with(const std::filesystem::path& temporary, const std::filesystem::path& path);

// write_temporary_file, then replace_with.
Result<void> write_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> bytes);
