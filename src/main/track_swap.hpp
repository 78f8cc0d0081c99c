#pragma once

#include "audio_device/audio_error.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

// "Failed to load audio track: {path} ({audio error})", the path's broken
// UTF-8 replaced; printed without a line end.
std::string track_load_failure(const std::filesystem::path& path, const AudioError& error);

// Audio > Load, after the frame: opens the chosen track and makes it the
// current one. It takes over the current track's position (0 when that cannot
// be read) and, if that one was playing, starts playing; the old track is then
// released. A first track is kept as opened: stopped, at its start. A track
// that cannot be opened is reported on standard error and changes nothing.
// Track is AudioTrack in the player; `open` is AudioTrack::open.
template <class Track, class Open>
void swap_track(std::optional<Track>& current, const std::filesystem::path& path, Open&& open) {
  auto opened = open(path);
  if (!opened) {
    std::fputs(track_load_failure(path, opened.error()).c_str(), stderr);
    return;
  }
  Track track = std::move(opened).value();
  if (current) {
    auto position = current->position();
    // The new track goes on from wherever it can; neither result changes the swap.
    (void)track.seek(position ? *position : std::chrono::nanoseconds{0});
    if (current->is_playing()) (void)track.play();
    current->release();
  }
  current = std::move(track);
}
