#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "common/result.hpp"

// Why a whole-file read failed: the system's error number, so that a caller
// can print both its text and its number.
struct FileReadError {
  int code = 0;
  std::string text() const;  // the system's text for the code
};

// The whole content of a file, read with plain system calls into one heap
// buffer (aligned for any fundamental type). A folder fails with EISDIR,
// anything else that is not a regular file with EINVAL (a pipe is never
// waited on), and a file larger than max_size with EFBIG.
Result<std::vector<uint8_t>, FileReadError> read_whole_file(
    const std::filesystem::path& path, size_t max_size = std::numeric_limits<size_t>::max());
