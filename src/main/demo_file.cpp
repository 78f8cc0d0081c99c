/*
 * Reads a demo description as checked UTF-8 text, and builds a window title from a demo's name,
 * group and party.
 */
#include "main/demo_file.hpp"

#include "common/file_read.hpp"
#include "common/utf8.hpp"

#include <cerrno>

Result<std::string> read_demo_file(const std::filesystem::path& path) {
  // Every failure is wrapped under the same outer message naming the path, with the specific cause
  // as the inner error.
  const auto failure = [&](std::string cause) { return Error("Failed to read " + path.string(), Error(cause)); };
  auto bytes = read_whole_file(path, kMaxDemoFileSize);
  // EFBIG from read_whole_file is taken as the size limit being passed and gets its own cause
  // text.
  if (!bytes.ok() && bytes.error().code == EFBIG) return failure("the file is larger than 16 MiB");
  if (!bytes.ok()) return failure(bytes.error().text());
  std::string text(bytes->begin(), bytes->end());
  if (!is_valid_utf8(text)) return failure("stream did not contain valid UTF-8");
  return text;
}

std::string window_title(const Demo& demo) {
  // A window system refuses a title of megabytes; a name is never that long.
  constexpr size_t kMaxChars = 100;
  return utf8_excerpt(demo.name, kMaxChars) + " - " + utf8_excerpt(demo.group, kMaxChars) + " (" +
         utf8_excerpt(demo.party, kMaxChars) + ")";
}
