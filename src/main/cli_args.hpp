#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

struct CliArgs {
  std::optional<std::filesystem::path> file;
  std::optional<size_t> device_index;
  bool allow_mesh_shaders = false;
  bool allow_raytracing = false;
};

// Empty when `text` is an unsigned integer of the machine's word size, else
// the integer parser's message for why it is not.
std::string validate_device_index(const std::string& text);

// Parses the process's command line. Prints help, version or a usage error and
// ends the process itself (status 0 for help and version, 1 for errors).
CliArgs parse_cli_args(int argc, char** argv);
