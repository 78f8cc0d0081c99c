#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The path as UTF-8 text for the audio library, or none when its bytes are not
// UTF-8 (a file picked in a dialog can have such a name). A UTF-8 path with a
// NUL byte cannot be handed over at all and stops the program.
std::optional<std::string> track_path_text(const std::filesystem::path& path);
