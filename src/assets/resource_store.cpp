#include "assets/resource_store.hpp"

#include "common/fatal.hpp"
#include "common/siphash.hpp"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 8, "resource readers need 8-byte aligned buffers");

std::string resource_file_name(std::string_view key) {
  char name[32];
  std::snprintf(name, sizeof name, "0x%" PRIx64 ".bin", siphash13(key));
  return name;
}

std::string resource_path(std::string_view key) { return "res/" + resource_file_name(key); }

namespace {

[[noreturn]] void fail(std::string_view key, const std::string& path, int error) {
  fatal("failed to load resource " + path + " (key \"" + std::string(key) + "\"): " + std::strerror(error) +
        " (os error " + std::to_string(error) + ")");
}

}  // namespace

ResourceBytes fetch_resource(std::string_view key) {
  const std::string path = resource_path(key);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(key, path, errno);

  // One byte more than the file holds, so the read that meets the end needs no
  // second buffer; a file that grows meanwhile is still read to its end.
  struct stat info {};
  const size_t expected = ::fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
  ResourceBytes bytes(expected + 1);
  size_t size = 0;
  for (;;) {
    if (size == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      fail(key, path, error);
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(size);
  return bytes;
}
