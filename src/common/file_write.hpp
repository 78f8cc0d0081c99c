#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "common/result.hpp"

// Writing a file so that its final name never shows a partial file, even
// after a power cut: the bytes go to a new temporary file in the same folder
// and reach the disk before it is renamed over the final name; the folder is
// flushed after the rename. Errors carry the system's reason ("No space left
// on device").

// What puts a file's written data on the disk; fdatasync unless a test puts
// in one that fails.
using FlushFileData = int (*)(int fd);

// A new file next to `path` (its name plus a unique suffix) holding `bytes`,
// flushed to the disk. On failure nothing of it is left.
Result<std::filesystem::path> write_temporary_file(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                                                   FlushFileData flush = nullptr);

// Renames a file made by write_temporary_file to its final name; on failure
// the temporary file is removed.
Result<void> replace_with(const std::filesystem::path& temporary, const std::filesystem::path& path);

// Flushes the folder's entries to the disk (fsync), so that the renames done
// in it last; after the last rename of a set of files.
Result<void> flush_folder(const std::filesystem::path& folder);

// write_temporary_file, then replace_with, then flush_folder.
Result<void> write_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> bytes);
