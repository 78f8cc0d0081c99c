#pragma once

#include <string_view>

// Writes the text and a line feed on standard error byte for byte: error texts
// quote the user's files, and a NUL byte in them must not end the line early.
void print_error_line(std::string_view text);

// For conditions the program does not survive: prints the message on standard
// error and ends the process with a failure status.
[[noreturn]] void fatal(std::string_view message);
