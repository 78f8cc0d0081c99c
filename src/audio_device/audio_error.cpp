/*
 * Turns the backend's thread-local last-error code into AudioError values. Because kBassOk means
 * no error, failed_audio_call must run right after the failing call, on the same thread, before
 * another call resets the code.
 */
#include "audio_device/audio_error.hpp"

#include "audio_device/audio_backend.hpp"
#include "common/fatal.hpp"

std::string AudioError::message() const { return "BASS Error Code: " + std::to_string(error_code); }

std::string AudioError::debug() const {
  return "AudioError { error_code: " + std::to_string(error_code) + " }";
}

std::optional<AudioError> last_audio_error() {
  const int32_t code = audio_backend_error_get_code();
  if (code == kBassOk) return std::nullopt;
  return AudioError{code};
}

AudioError failed_audio_call() {
  const std::optional<AudioError> error = last_audio_error();
  if (!error) fatal("An audio call failed without an error code");
  return *error;
}
