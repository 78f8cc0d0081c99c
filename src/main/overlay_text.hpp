#pragma once

#include <array>
#include <chrono>

// Fixed buffers, so that the label shown every frame is formatted without
// allocating; each holds any duration's text and its terminating zero.
using TimestampText = std::array<char, 32>;
using TrackLabelText = std::array<char, 80>;

// "m:ss.ss": whole minutes (never wrapped into hours), then the seconds left
// over with two decimals, zero-padded to five characters. The seconds are
// rounded after the minutes are split off, so 59.999 s reads "0:60.00".
TimestampText format_timestamp(std::chrono::nanoseconds duration);

inline constexpr const char* kNoTrackLabel = "No Track Loaded";

// "Track: 1:01.50 [3:05.00]"
TrackLabelText track_label(std::chrono::nanoseconds position, std::chrono::nanoseconds length);

// Whole seconds as f32 plus the nanoseconds as f32 / 1e9, as the seek slider shows them.
float slider_seconds(std::chrono::nanoseconds duration);

// The slider's new value as a duration of that many seconds; negative values give 0.
std::chrono::nanoseconds slider_target(float seconds);
