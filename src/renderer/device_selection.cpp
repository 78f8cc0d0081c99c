/*
 * Turns a fixed-size device name field into text, and picks the position of the device to use from
 * an optional index.
 */
#include "renderer/device_selection.hpp"

#include "common/utf8.hpp"

#include <cstring>

std::string device_name_text(const char* field, size_t field_size) {
  const void* nul = std::memchr(field, '\0', field_size);
  // With no NUL the whole field is used, so a name that fills the field is never read past its
  // end.
  std::string_view bytes(field, nul ? static_cast<const char*>(nul) - field : field_size);
  return utf8_lossy(bytes);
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
