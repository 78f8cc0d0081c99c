#pragma once

#include <chrono>
#include <cstdint>

// Where a stream stands, in whole frames at the stream's own rate. While
// playing, the position follows a monotonic clock from the last anchor (play or
// seek) so that it advances at exactly real-time rate and frame by frame,
// independent of how the output device happens to pull its buffers.
struct StreamClock {
  uint32_t rate = 0;
  uint64_t length_frames = 0;
  uint64_t anchor_frames = 0;
  std::chrono::nanoseconds anchor_time{0};
  bool playing = false;
};

// The position at `now`, at most the length. Does not change the clock.
uint64_t clock_frames(const StreamClock& clock, std::chrono::nanoseconds now);

// Stops the clock once the position has reached the length; returns whether it
// is still playing.
bool clock_update_playing(StreamClock& clock, std::chrono::nanoseconds now);

// Goes on from the current position; a stream at its end stops again at once.
void clock_play(StreamClock& clock, std::chrono::nanoseconds now);
void clock_stop(StreamClock& clock, std::chrono::nanoseconds now);
// `frames` must not exceed the length. Keeps the playing state.
void clock_seek(StreamClock& clock, uint64_t frames, std::chrono::nanoseconds now);
