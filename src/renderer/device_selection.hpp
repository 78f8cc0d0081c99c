#pragma once

#include "common/result.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A device name field as text: the bytes up to the first NUL (or the whole
// field when it holds none), with invalid UTF-8 replaced by U+FFFD.
std::string device_name_text(const char* field, size_t field_size);

// The position of the device to use: `device_index` when given, else 0. An
// error when that position is not below `device_count`.
Result<size_t> choose_device_position(std::optional<size_t> device_index, size_t device_count);
