#include "main/demo_file.hpp"

#include "common/utf8.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

Result<std::string> read_demo_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return Error("Failed to read " + path.string(), Error(std::strerror(errno)));
  }
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return Error("Failed to read " + path.string(), Error(std::strerror(errno)));
  if (!is_valid_utf8(text)) return Error("Failed to read " + path.string(), Error("stream did not contain valid UTF-8"));
  return text;
}

std::string window_title(const Demo& demo) { return demo.name + " - " + demo.group + " (" + demo.party + ")"; }
