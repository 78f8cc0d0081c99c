#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/result.hpp"

// Every file in res/, model part or shader program, is a 256-byte
// ResourceHeader followed by the payload. The header ties the payload to the
// key it was written for and, for a model's parts, to the model file they were
// baked from, so that a damaged file, a file under another key's name, or a
// part left over from another bake of a model with the same file name is
// refused instead of drawn.

using ByteSpan = std::span<const uint8_t>;

struct ResourceHeader {
  // XXH3-64 of the payload as the reader cuts it, seeded with the name hash of
  // the resource's key. The LZ4 frames carry no checksum of their own:
  // checking this one over the compressed bytes costs far less than the
  // frame's check over the unpacked bytes.
  uint64_t payload_hash;
  uint32_t payload_size;  // bytes after the header; a larger value is cut to the file
  uint32_t unused12;
  // The stamp of the model file a model's parts were baked from (see
  // import_gltf); 0 for a resource that comes from no model.
  uint64_t source_stamp;
  uint8_t unused24[232];
};
static_assert(sizeof(ResourceHeader) == 256);
static_assert(offsetof(ResourceHeader, payload_size) == 8);
static_assert(offsetof(ResourceHeader, source_stamp) == 16);

constexpr size_t kResourceHeaderSize = sizeof(ResourceHeader);

// No resource file is larger: the payload size field has 32 bits.
constexpr uint64_t kMaxResourceFileSize = kResourceHeaderSize + uint64_t{UINT32_MAX};

// The bytes [256, 256 + n) of a file, n being payload_size cut to the file;
// none for a file shorter than the header.
std::optional<ByteSpan> envelope_payload(ByteSpan file);

// The hash a header holds for `payload` written under `key`.
uint64_t payload_hash(std::string_view key, ByteSpan payload);

// A header stating the payload's size, its hash under `key` and the stamp,
// other bytes zero, followed by the payload.
Result<std::vector<uint8_t>> seal_resource(std::string_view key, ByteSpan payload, uint64_t source_stamp = 0);

// States again the hash of an edited file's payload under `key`, keeping its
// payload_size and stamp: the one way to make a fixture from a changed
// resource. Stops the program for a file shorter than the header.
void reseal_resource(std::span<uint8_t> file, std::string_view key);

// Whether the file read for `key` is whole, was written for that key, and
// comes from the bake whose stamp is `source_stamp`. Each error names the key:
// "Cannot read resource {key}" (shorter than its header), "Resource {key} is
// damaged or belongs to another key", "Resource {key} was baked from another
// model than the one loaded: bake the model again".
Result<void> check_resource_seal(ByteSpan file, std::string_view key, uint64_t source_stamp);
