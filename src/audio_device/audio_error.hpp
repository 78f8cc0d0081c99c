#pragma once

#include "common/result.hpp"

#include <cstdint>
#include <optional>
#include <string>

// A failed audio call, carrying the audio library's error code (never 0).
struct AudioError {
  int32_t error_code = 0;

  // "BASS Error Code: 5"
  std::string message() const;
  // "AudioError { error_code: 5 }"
  std::string debug() const;
};

// The library's current error code as an error, or none after a success.
std::optional<AudioError> last_audio_error();

// The error of the audio call that has just failed. A failure that left no
// error code behind is outside the library's contract and stops the program.
AudioError failed_audio_call();

template <class T>
using AudioResult = Result<T, AudioError>;
