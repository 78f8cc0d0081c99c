#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "assets/resource_formats.hpp"

// A resource file of `payload_size` declared bytes and `payload` actual bytes
// after the 256-byte header; every byte of the header except payload_size is 0xAB
// so that a reader which looks at the unread bytes would notice.
inline std::vector<uint8_t> make_resource_file(uint32_t payload_size, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> file(kResourceHeaderSize, 0xAB);
  std::memcpy(file.data() + offsetof(ResourceHeader, payload_size), &payload_size, sizeof payload_size);
  file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

inline std::vector<uint8_t> make_resource_file(const std::vector<uint8_t>& payload) {
  return make_resource_file(static_cast<uint32_t>(payload.size()), payload);
}

template <class T>
std::vector<uint8_t> bytes_of(const T& value) {
  std::vector<uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// A copy of `bytes` that starts `shift` bytes past an 8-byte boundary.
struct ShiftedBytes {
  std::vector<uint8_t> storage;
  size_t shift;
  ByteSpan span() const { return ByteSpan(storage).subspan(shift); }
};

inline ShiftedBytes shifted(const std::vector<uint8_t>& bytes, size_t shift) {
  ShiftedBytes result{std::vector<uint8_t>(shift, 0), shift};
  result.storage.insert(result.storage.end(), bytes.begin(), bytes.end());
  return result;
}
