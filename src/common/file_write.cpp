#include "common/file_write.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

unsigned next_suffix = 0;

Error system_error(const std::string& what, int code) { return Error(what + ": " + std::strerror(code)); }

}  // namespace

Result<std::filesystem::path> write_temporary_file(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                                                   FlushFileData flush) {
  // Not mkstemp: its files are private to the owner, and a resource is read
  // by whoever plays the demo; open() applies the umask as for any new file.
  std::string name;
  int fd = -1;
  for (unsigned attempt = 0; fd < 0; ++attempt) {
    name = path.string() + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(next_suffix++);
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) {
      return system_error("cannot create a temporary file for " + path.string(), errno);
    }
  }
  const auto fail = [&](int code) {
    ::close(fd);
    ::unlink(name.c_str());
    return system_error("cannot write " + path.string(), code);
  };
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  // Renamed before its data is on the disk, the final name could show an
  // empty file after a power cut.
  if ((flush ? flush : ::fdatasync)(fd) != 0) return fail(errno);
  // Some file systems report a full disk only when the file is closed.
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(name.c_str());
    return system_error("cannot write " + path.string(), code);
  }
  return std::filesystem::path(name);
}

Result<void> replace_with(const std::filesystem::path& temporary, const std::filesystem::path& path) {
  if (std::rename(temporary.c_str(), path.c_str()) == 0) return {};
  const int code = errno;
  ::unlink(temporary.c_str());
  return system_error("cannot rename " + temporary.string() + " to " + path.string(), code);
}

Result<void> flush_folder(const std::filesystem::path& folder) {
  const std::filesystem::path name = folder.empty() ? std::filesystem::path(".") : folder;
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return system_error("cannot flush the folder " + name.string(), errno);
  const int flushed = ::fsync(fd);
  const int code = errno;
  ::close(fd);
  if (flushed != 0) return system_error("cannot flush the folder " + name.string(), code);
  return {};
}

Result<void> write_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  Result<std::filesystem::path> temporary = write_temporary_file(path, bytes);
  if (!temporary) return std::move(temporary).error();
  if (auto replaced = replace_with(*temporary, path); !replaced) return replaced;
  return flush_folder(path.parent_path());
}
