/*
 * Wraps the backend's byte-counting calls in typed results: the device opens at a fixed 48000 Hz,
 * and track lengths and positions come back as nanoseconds, going bytes to seconds in the backend
 * and seconds to nanoseconds here. Each failure becomes an error by reading the backend's
 * last-error code, so no other backend call may come between a failing call and failed_audio_call.
 */
#include "audio_device/audio_device.hpp"

#include "audio_device/audio_backend.hpp"
#include "audio_device/track_path.hpp"
#include "common/fatal.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace {

constexpr uint32_t kOutputFrequency = 48000;

// Nearest nanosecond, so that a frame-exact position such as 179.999 s comes
// back as exactly that.
AudioResult<std::chrono::nanoseconds> seconds_to_duration(double seconds) {
  // Negative seconds, which bytes_to_seconds returns on failure, fail here, and so does NaN,
  // because the comparison is written negated.
  if (!(seconds >= 0.0)) return failed_audio_call();
  // Just under the signed 64-bit nanosecond limit of about 9.22e18, so that llround cannot
  // overflow; that is about 285 years.
  constexpr double kLongest = 9.0e18;
  return std::chrono::nanoseconds(std::llround(std::min(seconds * 1e9, kLongest)));
}

AudioResult<std::chrono::nanoseconds> bytes_to_duration(uint32_t stream, uint64_t bytes) {
  if (bytes == kBassErrorValue) return failed_audio_call();
  return seconds_to_duration(audio_backend_channel_bytes_to_seconds(stream, bytes));
}

}  // namespace

AudioTrackState audio_track_state_from_value(uint32_t value) {
  if (value > static_cast<uint32_t>(AudioTrackState::PausedDevice)) {
    fatal("Invalid audio track state value!");
  }
  return static_cast<AudioTrackState>(value);
}

AudioResult<AudioDevice> AudioDevice::init() {
  if (!audio_backend_init(kBassDefaultDevice, kOutputFrequency)) return failed_audio_call();
  return AudioDevice{};
}

void AudioDevice::release() {
  if (!audio_backend_free()) fatal("Failed to free BASS audio device: " + failed_audio_call().debug());
}

AudioResult<std::chrono::nanoseconds> stream_length(uint32_t stream) {
  return bytes_to_duration(stream, audio_backend_channel_get_length(stream));
}

AudioResult<AudioTrack> AudioTrack::open(const std::filesystem::path& path) {
  const std::optional<std::string> text = track_path_text(path);
  // No backend call ran, so no error code is set, and the error is built directly.
  if (!text) return AudioError{kBassErrorFileOpen};
  const uint32_t stream = audio_backend_stream_create_file(text->c_str(), kBassStreamPrescan);
  if (stream == 0) return failed_audio_call();
  AudioResult<std::chrono::nanoseconds> length = stream_length(stream);
  if (!length) {
    // The stream would otherwise stay open with nobody to release it.
    (void)audio_backend_stream_free(stream);
    return length.error();
  }
  return AudioTrack{*length, stream};
}

AudioResult<void> AudioTrack::play() {
  if (!audio_backend_channel_play(stream)) return failed_audio_call();
  return {};
}

AudioResult<void> AudioTrack::stop() {
  if (!audio_backend_channel_stop(stream)) return failed_audio_call();
  return {};
}

// A failed call returns kBassActiveStopped, so a bad handle reads as not playing.
bool AudioTrack::is_playing() const {
  return audio_track_state_from_value(audio_backend_channel_is_active(stream)) == AudioTrackState::Playing;
}

AudioResult<std::chrono::nanoseconds> AudioTrack::position() const {
  return bytes_to_duration(stream, audio_backend_channel_get_position(stream));
}

AudioResult<void> AudioTrack::seek(std::chrono::nanoseconds target) {
  using namespace std::chrono_literals;
  const std::chrono::nanoseconds limit = std::max(track_length - 1ms, 0ns);
  const std::chrono::nanoseconds position = std::clamp(target, 0ns, limit);
  // Whole seconds and the sub-second rest each convert to double exactly: 179'999'000'000 ns gives
  // 179 + 0.999.
  const auto whole = std::chrono::floor<std::chrono::seconds>(position);
  const double seconds = static_cast<double>(whole.count()) + static_cast<double>((position - whole).count()) / 1e9;
  // Rounded to the nearest frame: 179.999 s at 44100 Hz stereo is 7'937'955.9, so 7'937'956 frames
  // and 31'751'824 bytes.
  const uint64_t bytes = audio_backend_channel_seconds_to_bytes(stream, seconds);
  if (bytes == kBassErrorValue) return failed_audio_call();
  if (!audio_backend_channel_set_position(stream, bytes)) return failed_audio_call();
  return {};
}

void AudioTrack::release() {
  if (!audio_backend_stream_free(stream)) fatal("Failed to free BASS stream: " + failed_audio_call().debug());
  // The backend never hands out 0 as a handle.
  stream = 0;
}
