#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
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

// An allocator whose construction of a value without arguments leaves it
// unset, so that growing a vector of bytes does not zero memory that a read
// overwrites at once.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(place)) U;
  }
  template <class U, class... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

// File bytes that were never zeroed before the read filled them.
using FileBytes = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;

// The whole content of a file opened by open_regular_file, read with plain
// system calls into one heap buffer (aligned for any fundamental type): a
// std::vector<uint8_t>, or FileBytes for large files that need no zero-fill.
// A file larger than max_size fails with EFBIG.
template <class Bytes = std::vector<uint8_t>>
Result<Bytes, FileReadError> read_whole_file(const std::filesystem::path& path,
                                             size_t max_size = std::numeric_limits<size_t>::max());
extern template Result<std::vector<uint8_t>, FileReadError> read_whole_file(const std::filesystem::path&, size_t);
extern template Result<FileBytes, FileReadError> read_whole_file(const std::filesystem::path&, size_t);
