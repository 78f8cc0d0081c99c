#include "assets/resource_store.hpp"

#include "assets/resource_envelope.hpp"
#include "common/fatal.hpp"
#include "common/file_read.hpp"
#include "common/siphash.hpp"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 8, "resource readers need 8-byte aligned buffers");

std::string resource_file_name(std::string_view key) {
  char name[32];
  std::snprintf(name, sizeof name, "0x%" PRIx64 ".bin", siphash13(key));
  return name;
}

std::string resource_path(std::string_view key) { return "res/" + resource_file_name(key); }

namespace {

[[noreturn]] void fail(std::string_view key, const std::string& path, const FileReadError& error) {
  if (error.code == EFBIG) {
    fatal("failed to load resource " + path + " (key \"" + std::string(key) + "\"): the file is larger than " +
          std::to_string(kMaxResourceFileSize) + " bytes, more than any resource can hold");
  }
  fatal("failed to load resource " + path + " (key \"" + std::string(key) + "\"): " + error.text() +
        " (os error " + std::to_string(error.code) + ")");
}

}  // namespace

ResourceBytes fetch_resource(std::string_view key) {
  const std::string path = resource_path(key);
  auto bytes = read_whole_file(path, kMaxResourceFileSize);
  if (!bytes.ok()) fail(key, path, bytes.error());
  return std::move(*bytes);
}
