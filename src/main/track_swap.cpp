/*
 * Builds the message swap_track prints when a track fails to open.
 */
#include "main/track_swap.hpp"

#include "common/utf8.hpp"

std::string track_load_failure(const std::filesystem::path& path, const AudioError& error) {
  return "Failed to load audio track: " + utf8_lossy(path.native()) + " (" + error.message() + ")";
}
