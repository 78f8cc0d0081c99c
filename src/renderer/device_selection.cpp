#include "renderer/device_selection.hpp"

#include <cstring>

namespace {

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
size_t utf8_sequence_length(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto continuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!continuation(1) || !continuation(2)) return 0;
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
    if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
    if (lead == 0xF0 && byte(1) < 0x90) return 0;   // overlong
    if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

std::string device_name_text(const char* field, size_t field_size) {
  const void* nul = std::memchr(field, '\0', field_size);
  std::string_view bytes(field, nul ? static_cast<const char*>(nul) - field : field_size);
  std::string text;
  while (!bytes.empty()) {
    size_t length = utf8_sequence_length(bytes);
    if (length == 0) {
      text += "\xEF\xBF\xBD";
      length = 1;
    } else {
      text.append(bytes.substr(0, length));
    }
    bytes.remove_prefix(length);
  }
  return text;
}

Result<size_t> choose_device_position(std::optional<size_t> device_index, size_t device_count) {
  const size_t position = device_index.value_or(0);
  if (device_count == 0) return Error("No Vulkan device is available");
  if (position >= device_count) {
    return Error("Device index " + std::to_string(position) + " is out of range: " +
                 std::to_string(device_count) + (device_count == 1 ? " device is" : " devices are") +
                 " available");
  }
  return position;
}
