/*
 * Wraps a payload in a ResourceHeader that carries the payload's size, a hash seeded from the
 * resource key and the model's source stamp. seal_resource builds the file, and
 * check_resource_seal compares a file against the expected key and stamp. reseal_resource
 * recomputes only the hash after a payload has been edited in place.
 */
#include "assets/resource_envelope.hpp"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "common/fatal.hpp"
#include "common/siphash.hpp"

namespace {

// Header fields are copied out rather than viewed: shader programs are
// checked through here too, and their bytes are never viewed in place.
template <class T>
T header_field(ByteSpan file, size_t offset) {
  T value;
  // memcpy reads the field without needing the file's bytes to be aligned for T.
  std::memcpy(&value, file.data() + offset, sizeof value);
  return value;
}

}  // namespace

std::optional<ByteSpan> envelope_payload(ByteSpan file) {
  if (file.size() < kResourceHeaderSize) return std::nullopt;
  const auto declared = header_field<uint32_t>(file, offsetof(ResourceHeader, payload_size));
  // The declared size is clamped to the bytes present: a declared 100 with 40 bytes after the
  // header gives 40, so nothing is read past the end.
  return file.subspan(kResourceHeaderSize, std::min<size_t>(declared, file.size() - kResourceHeaderSize));
}

uint64_t payload_hash(std::string_view key, ByteSpan payload) {
  // The seed comes from the key, so the same payload stored under another key has a different
  // hash, which the check reports.
  return XXH3_64bits_withSeed(payload.data(), payload.size(), siphash13(key));
}

Result<std::vector<uint8_t>> seal_resource(std::string_view key, ByteSpan payload, uint64_t source_stamp) {
  if (payload.size() > std::numeric_limits<uint32_t>::max()) {
    return Error("resource payload does not fit a 32-bit size");
  }
  // Value-initialised, so any field not set below is written as zero.
  ResourceHeader header{};
  header.payload_size = static_cast<uint32_t>(payload.size());
  header.payload_hash = payload_hash(key, payload);
  header.source_stamp = source_stamp;
  std::vector<uint8_t> file(sizeof header + payload.size());
  std::memcpy(file.data(), &header, sizeof header);
  // An empty payload skips the copy.
  if (!payload.empty()) std::memcpy(file.data() + sizeof header, payload.data(), payload.size());
  return file;
}

void reseal_resource(std::span<uint8_t> file, std::string_view key) {
  const std::optional<ByteSpan> payload = envelope_payload(file);
  if (!payload) fatal("cannot reseal resource " + std::string(key) + ": it is shorter than its header");
  const uint64_t hash = payload_hash(key, *payload);
  // Only the hash is rewritten; the size and stamp fields stay as they were.
  std::memcpy(file.data() + offsetof(ResourceHeader, payload_hash), &hash, sizeof hash);
}

Result<void> check_resource_seal(ByteSpan file, std::string_view key, uint64_t source_stamp) {
  const std::optional<ByteSpan> payload = envelope_payload(file);
  if (!payload) {
    return Error("Cannot read resource " + std::string(key), Error("Insufficient data for resource header"));
  }
  // The hash is compared before the stamp, so a damaged file is reported as damaged rather than as
  // coming from another model.
  if (header_field<uint64_t>(file, offsetof(ResourceHeader, payload_hash)) != payload_hash(key, *payload)) {
    return Error("Resource " + std::string(key) + " is damaged or belongs to another key");
  }
  if (header_field<uint64_t>(file, offsetof(ResourceHeader, source_stamp)) != source_stamp) {
    return Error("Resource " + std::string(key) +
                 " was baked from another model or by another version of the player: bake the model again");
  }
  return {};
}
