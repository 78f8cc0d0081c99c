#pragma once

#include <string_view>

// For conditions the program does not survive: prints the message on standard
// error and ends the process with a failure status.
[[noreturn]] void fatal(std::string_view message);
