#pragma once

#include "common/file_read.hpp"
#include "common/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The whole content of one resource file, never zero-filled before the read.
// The heap block of a byte vector is aligned for any fundamental type, so the
// readers may view 32- and 64-bit fields of the bytes in place.
using ResourceBytes = FileBytes;

// "0x" + the SipHash-1-3 of exactly the key's bytes in lower-case hex without
// leading zeros + ".bin". Keys are never normalised: "/" stays part of the name.
std::string resource_file_name(std::string_view key);

// "res/" + resource_file_name(key), relative to the working directory at the
// moment of the call.
std::string resource_path(std::string_view key);

// Reads the whole file of a key. A file that cannot be opened or read, or is
// larger than any resource, stops the program with "failed to load resource"
// and the cause; an empty file gives an empty buffer.
ResourceBytes fetch_resource(std::string_view key);

// The whole file of a key, or why it could not be read; for callers that read
// ahead and stop the program only when they come to the key.
Result<ResourceBytes, FileReadError> read_resource(std::string_view key);

// Stops the program as fetch_resource does for a file that could not be read.
[[noreturn]] void stop_on_unreadable_resource(std::string_view key, const FileReadError& error);
