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
  // The system's text for the code; EINVAL, which only a file of another
  // kind gives here, reads "Not a regular file".
  std::string text() const;
};

// A regular file open for reading: its descriptor, which the caller closes,
// and its size at the moment of opening.
struct OpenedFile {
  int fd = -1;
  uint64_t size = 0;
};

// Every file the program reads is opened here. The open never waits (a FIFO
// without a writer, a device), and only a regular file is kept: a folder fails
// with EISDIR, anything else with EINVAL, and a file larger than max_size with
// EFBIG, before anything is read.
Result<OpenedFile, FileReadError> open_regular_file(const std::filesystem::path& path,
                                                    uint64_t max_size = std::numeric_limits<uint64_t>::max());

// The whole content of a file opened by open_regular_file, read with plain
// system calls into one heap buffer (aligned for any fundamental type). A file
// larger than max_size fails with EFBIG.
Result<std::vector<uint8_t>, FileReadError> read_whole_file(
    const std::filesystem::path& path, size_t max_size = std::numeric_limits<size_t>::max());
