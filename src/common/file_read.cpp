#include "common/file_read.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string FileReadError::text() const { return code == EINVAL ? "Not a regular file" : std::strerror(code); }

// O_NONBLOCK stays set on the descriptor: it changes nothing for a regular file.
Result<OpenedFile, FileReadError> open_regular_file(const std::filesystem::path& path, uint64_t max_size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return FileReadError{errno};
  const auto fail = [fd](int code) {
    ::close(fd);
    return FileReadError{code};
  };
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(errno);
  if (S_ISDIR(info.st_mode)) return fail(EISDIR);
  if (!S_ISREG(info.st_mode)) return fail(EINVAL);
  const uint64_t size = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
  if (size > max_size) return fail(EFBIG);
  return OpenedFile{fd, size};
}

template <class Bytes>
Result<Bytes, FileReadError> read_whole_file(const std::filesystem::path& path, size_t max_size) {
  auto opened = open_regular_file(path, max_size);
  if (!opened.ok()) return opened.error();
  const int fd = opened->fd;
  const auto fail = [fd](int code) {
    ::close(fd);
    return FileReadError{code};
  };
  const size_t expected = static_cast<size_t>(opened->size);

  // One byte more than the file holds, so the read that meets the end needs no
  // second buffer; a file that grows meanwhile is still read to its end.
  Bytes bytes(expected + 1);
  size_t size = 0;
  for (;;) {
    if (size == bytes.size()) {
      if (size > max_size) return fail(EFBIG);
      bytes.resize(bytes.size() * 2);
    }
    const ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
  }
  ::close(fd);
  if (size > max_size) return FileReadError{EFBIG};
  bytes.resize(size);
  return bytes;
}

template Result<std::vector<uint8_t>, FileReadError> read_whole_file(const std::filesystem::path&, size_t);
template Result<FileBytes, FileReadError> read_whole_file(const std::filesystem::path&, size_t);
