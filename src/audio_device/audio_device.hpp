#pragma once

#include "audio_device/audio_error.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>

// What the audio library reports for a stream. Only Stopped and Playing occur
// with our library; the others keep the full range of values readable.
enum class AudioTrackState : uint32_t {
  Stopped = 0,
  Playing = 1,
  Stalled = 2,
  Paused = 3,
  PausedDevice = 4,
};

// A value above 4 is outside the library's contract and stops the program.
AudioTrackState audio_track_state_from_value(uint32_t value);

// Holding one means the default output device is open, at 48000 Hz. Released
// by its owner after every track.
struct AudioDevice {
  static AudioResult<AudioDevice> init();
  // A failure here stops the program.
  void release();
};

// One music stream (mp3 or ogg) opened from a file. Its position is the demo
// clock. Released by its owner, before the device.
struct AudioTrack {
  std::chrono::nanoseconds track_length{0};  // measured once, at opening
  uint32_t stream = 0;

  // Opened stopped, at the start of the stream.
  static AudioResult<AudioTrack> open(const std::filesystem::path& path);

  // Goes on from the current position.
  AudioResult<void> play();
  AudioResult<void> stop();
  bool is_playing() const;
  AudioResult<std::chrono::nanoseconds> position() const;
  // Clamped to [0, length less 1 ms] so that a seek never reaches the end;
  // a track shorter than 1 ms goes to 0. Keeps the track playing or stopped.
  AudioResult<void> seek(std::chrono::nanoseconds target);
  std::chrono::nanoseconds length() const { return track_length; }
  // A failure here stops the program.
  void release();
};

AudioResult<std::chrono::nanoseconds> stream_length(uint32_t stream);
