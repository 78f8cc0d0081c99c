/*
 * Converts a path to UTF-8 text, or none for non-UTF-8 bytes; a NUL byte ends the program.
 */
#include "audio_device/track_path.hpp"

#include "common/fatal.hpp"
#include "common/utf8.hpp"

#include <cstdint>

std::optional<std::string> track_path_text(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  if (!is_valid_utf8(bytes)) return std::nullopt;
  if (const size_t nul = bytes.find('\0'); nul != std::string::npos) {
    std::string listing;
    for (const char byte : bytes) {
      // Lists every byte in decimal, so the bytes a, NUL, b read "[97, 0, 98]".
      listing += listing.empty() ? "[" : ", ";
      listing += std::to_string(static_cast<uint8_t>(byte));
    }
    fatal("Audio track path holds a NUL byte at position " + std::to_string(nul) + ": " + listing + "]");
  }
  return bytes;
}
