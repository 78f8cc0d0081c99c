/*
 * Maps a resource key to a file under res/ named by the key's SipHash-1-3, and reads that file
 * whole up to the largest size a resource can have. A failed read becomes a fatal stop that names
 * both the path and the key.
 */
#include "assets/resource_store.hpp"

#include "assets/resource_envelope.hpp"
#include "common/fatal.hpp"
#include "common/file_read.hpp"
#include "common/siphash.hpp"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

// The readers view fields in place and refuse buffers that are not 8-aligned, so heap blocks from
// the default operator new must be at least 8-aligned.
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 8, "resource readers need 8-byte aligned buffers");

std::string resource_file_name(std::string_view key) {
  // "0x", at most 16 hex digits, ".bin" and the terminating zero need 23 bytes, so 32 never
  // truncates.
  char name[32];
  std::snprintf(name, sizeof name, "0x%" PRIx64 ".bin", siphash13(key));
  return name;
}

std::string resource_path(std::string_view key) { return "res/" + resource_file_name(key); }

Result<ResourceBytes, FileReadError> read_resource(std::string_view key) {
  return read_whole_file<ResourceBytes>(resource_path(key), kMaxResourceFileSize);
}

void stop_on_unreadable_resource(std::string_view key, const FileReadError& error) {
  const std::string path = resource_path(key);
  // A file above kMaxResourceFileSize cannot be a resource, so it gets its own message instead of
  // a bare OS code.
  if (error.code == EFBIG) {
    fatal("failed to load resource " + path + " (key \"" + std::string(key) + "\"): the file is larger than " +
          std::to_string(kMaxResourceFileSize) + " bytes, more than any resource can hold");
  }
  fatal("failed to load resource " + path + " (key \"" + std::string(key) + "\"): " + error.text() +
        " (os error " + std::to_string(error.code) + ")");
}

ResourceBytes fetch_resource(std::string_view key) {
  auto bytes = read_resource(key);
  // stop_on_unreadable_resource never returns, so the move below runs only after a successful
  // read.
  if (!bytes.ok()) stop_on_unreadable_resource(key, bytes.error());
  return std::move(*bytes);
}
