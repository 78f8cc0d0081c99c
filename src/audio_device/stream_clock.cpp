/*
 * Computes a position from an anchor (frames and time) plus the time elapsed since then at the
 * stream's rate, capped at the length. Each changing call moves the anchor to `now`, so later
 * readings count from there. Only clock_update_playing turns a clock that has run to its end into
 * a stopped one, which is why clock_play and clock_seek call it first.
 */
#include "audio_device/stream_clock.hpp"

#include <algorithm>

uint64_t clock_frames(const StreamClock& clock, std::chrono::nanoseconds now) {
  if (!clock.playing || now <= clock.anchor_time) {
    return std::min(clock.anchor_frames, clock.length_frames);
  }
  // Whole seconds and the rest apart, so that long runs cannot overflow.
  constexpr uint64_t kNanosPerSecond = 1'000'000'000;
  const uint64_t elapsed = static_cast<uint64_t>((now - clock.anchor_time).count());
  // For 2.5 s at 44100 Hz this is 2 × 44100 + 500'000'000 × 44100 / 1e9 = 88200 + 22050 = 110250
  // frames.
  const uint64_t frames = elapsed / kNanosPerSecond * clock.rate +
                          elapsed % kNanosPerSecond * clock.rate / kNanosPerSecond;
  return std::min(clock.anchor_frames + frames, clock.length_frames);
}

bool clock_update_playing(StreamClock& clock, std::chrono::nanoseconds now) {
  if (clock.playing && clock_frames(clock, now) >= clock.length_frames) {
    clock.anchor_frames = clock.length_frames;
    clock.anchor_time = now;
    clock.playing = false;
  }
  return clock.playing;
}

void clock_play(StreamClock& clock, std::chrono::nanoseconds now) {
  if (clock_update_playing(clock, now)) return;
  clock.anchor_time = now;
  clock.playing = true;
}

void clock_stop(StreamClock& clock, std::chrono::nanoseconds now) {
  clock.anchor_frames = clock_frames(clock, now);
  clock.anchor_time = now;
  clock.playing = false;
}

void clock_seek(StreamClock& clock, uint64_t frames, std::chrono::nanoseconds now) {
  // A stream that has run to its end stays stopped.
  clock_update_playing(clock, now);
  clock.anchor_frames = std::min(frames, clock.length_frames);
  clock.anchor_time = now;
}
