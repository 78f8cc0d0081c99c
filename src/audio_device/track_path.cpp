#include "audio_device/track_path.hpp"

#include "common/fatal.hpp"

#include <cstdint>

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    size_t extra = 0;
    uint32_t code = 0;
    uint32_t smallest = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, code = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, code = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, code = lead & 0x07, smallest = 0x10000;
    } else {
      return false;
    }
    if (bytes.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<uint8_t>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values past the last code point.
    if (code < smallest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    i += extra + 1;
  }
  return true;
}

std::optional<std::string> track_path_text(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  if (const size_t nul = bytes.find('\0'); nul != std::string::npos) {
    std::string listing;
    for (const char byte : bytes) {
      listing += listing.empty() ? "[" : ", ";
      listing += std::to_string(static_cast<uint8_t>(byte));
    }
    fatal("Audio track path holds a NUL byte at position " + std::to_string(nul) + ": " + listing + "]");
  }
  if (!is_valid_utf8(bytes)) return std::nullopt;
  return bytes;
}
