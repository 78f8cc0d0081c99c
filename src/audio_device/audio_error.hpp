#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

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
class [[nodiscard]] AudioResult {
 public:
  AudioResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  AudioResult(AudioError error) : state_(std::in_place_index<1>, error) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const AudioError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, AudioError> state_;
};

template <>
class [[nodiscard]] AudioResult<void> {
 public:
  AudioResult() = default;
  AudioResult(AudioError error) : error_(error) {}

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const AudioError& error() const { return *error_; }

 private:
  std::optional<AudioError> error_;
};
