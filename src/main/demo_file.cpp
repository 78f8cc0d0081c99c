#include "main/demo_file.hpp"

#include "common/utf8.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

Result<std::string> read_demo_file(const std::filesystem::path& path) {
  const auto failure = [&](const char* cause) { return Error("Failed to read " + path.string(), Error(cause)); };
  // Plain C reads: a read that fails (a directory, an I/O error) is reported by
  // ferror, where a file stream would throw from inside its buffer.
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  if (!file) return failure(std::strerror(errno));
  std::string text;
  char buffer[16384];
  size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
  const int read_error = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (read_error != 0) return failure(std::strerror(read_error));
  if (!is_valid_utf8(text)) return failure("stream did not contain valid UTF-8");
  return text;
}

std::string window_title(const Demo& demo) { return demo.name + " - " + demo.group + " (" + demo.party + ")"; }
