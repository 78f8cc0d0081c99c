#include "audio_device/audio_backend.hpp"

#include "audio_device/stream_clock.hpp"
#include "audio_device/stream_decoder.hpp"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr size_t kDecodeChunkFrames = 4096;
constexpr uint8_t kOutputChannels = 2;
constexpr uint16_t kOutputBufferFrames = 1024;

struct Stream {
  StreamDecoder decoder;
  SDL_AudioStream* converter = nullptr;  // to the output's rate and channels
  StreamClock clock;
  bool decoder_done = false;  // everything up to the end is in the converter
  std::vector<int16_t> decoded;
  std::vector<int16_t> converted;
};

// Stream records are touched by the main thread and by SDL's audio thread,
// which mixes them; the main thread holds the device lock while it changes them.
struct Output {
  bool initialised = false;
  SDL_AudioDeviceID device = 0;
  SDL_AudioSpec spec{};
  std::map<uint32_t, std::unique_ptr<Stream>> streams;
  uint32_t next_handle = 1;
};

Output output;
thread_local int32_t last_error = kBassOk;
AudioBackendClock clock_source = nullptr;

std::chrono::nanoseconds now() {
  if (clock_source) return clock_source();
  return std::chrono::steady_clock::now().time_since_epoch();
}

struct DeviceLock {
  explicit DeviceLock(SDL_AudioDeviceID id) : device(id) { SDL_LockAudioDevice(device); }
  ~DeviceLock() { SDL_UnlockAudioDevice(device); }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  SDL_AudioDeviceID device;
};

bool fail(int32_t code) {
  last_error = code;
  return false;
}

template <class T>
T fail(int32_t code, T value) {
  last_error = code;
  return value;
}

bool succeed() {
  last_error = kBassOk;
  return true;
}

template <class T>
T succeed(T value) {
  last_error = kBassOk;
  return value;
}

Stream* find_stream(uint32_t handle) {
  const auto found = output.streams.find(handle);
  return found == output.streams.end() ? nullptr : found->second.get();
}

uint64_t frame_bytes(const Stream& stream) { return uint64_t{stream.decoder.channels} * 2; }

void free_stream(Stream& stream) {
  SDL_FreeAudioStream(stream.converter);
  decoder_close(stream.decoder);
}

// Called with the device lock held.
bool reposition(Stream& stream, uint64_t frames) {
  SDL_AudioStreamClear(stream.converter);
  if (frames >= stream.decoder.length_frames) {
    stream.decoder_done = true;
    return true;
  }
  stream.decoder_done = false;
  return decoder_seek(stream.decoder, frames);
}

void fill_converter(Stream& stream, int wanted_bytes) {
  while (!stream.decoder_done && SDL_AudioStreamAvailable(stream.converter) < wanted_bytes) {
    const size_t frames = decoder_read(stream.decoder, stream.decoded.data(), kDecodeChunkFrames);
    if (frames > 0) {
      SDL_AudioStreamPut(stream.converter, stream.decoded.data(),
                         static_cast<int>(frames * frame_bytes(stream)));
    }
    if (frames < kDecodeChunkFrames) {
      SDL_AudioStreamFlush(stream.converter);
      stream.decoder_done = true;
    }
  }
}

void mix_streams(void*, Uint8* out, int length) {
  std::memset(out, 0, static_cast<size_t>(length));
  auto* mix = reinterpret_cast<int16_t*>(out);
  for (auto& [handle, stream] : output.streams) {
    if (!stream->clock.playing) continue;
    const int wanted = std::min(length, static_cast<int>(stream->converted.size() * 2));
    fill_converter(*stream, wanted);
    const int got = SDL_AudioStreamGet(stream->converter, stream->converted.data(), wanted);
    for (int i = 0; i < got / 2; ++i) {
      const int sum = mix[i] + stream->converted[static_cast<size_t>(i)];
      mix[i] = static_cast<int16_t>(std::clamp(sum, INT16_MIN, INT16_MAX));
    }
  }
}

// SDL's audio thread mixes from `output` until the device is closed. A program
// that ends without freeing the device (a fatal stop, any std::exit) would
// destroy `output` under that thread; this runs before that destructor, since
// it is registered after `output` was made.
void free_output_at_exit() {
  if (output.initialised) audio_backend_free();
}

}  // namespace

bool audio_backend_init(int32_t device, uint32_t frequency) {
  static const bool stop_at_exit_registered = std::atexit(free_output_at_exit) == 0;
  if (!stop_at_exit_registered) return fail(kBassErrorUnknown);
  if (device != kBassDefaultDevice) return fail(kBassErrorDevice);
  if (frequency == 0 || frequency > INT_MAX) return fail(kBassErrorIllegalParam);
  if (output.initialised) return fail(kBassErrorAlready);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail(kBassErrorDriver);

  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(frequency);
  wanted.format = AUDIO_S16SYS;
  wanted.channels = kOutputChannels;
  wanted.samples = kOutputBufferFrames;
  wanted.callback = mix_streams;
  // Without allowed changes SDL converts to whatever the hardware takes, so the
  // obtained format is the wanted one.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &output.spec, 0);
  if (id == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return fail(kBassErrorDriver);
  }
  output.device = id;
  output.initialised = true;
  SDL_PauseAudioDevice(id, 0);
  return succeed();
}

bool audio_backend_free() {
  if (!output.initialised) return fail(kBassErrorInit);
  SDL_CloseAudioDevice(output.device);
  for (auto& [handle, stream] : output.streams) free_stream(*stream);
  output.streams.clear();
  output.device = 0;
  output.initialised = false;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return succeed();
}

uint32_t audio_backend_stream_create_file(const char* utf8_path, uint32_t flags) {
  if (!output.initialised) return fail(kBassErrorInit, 0u);
  if (!utf8_path) return fail(kBassErrorIllegalParam, 0u);
  DecoderOpening opening = decoder_open(utf8_path, (flags & kBassStreamPrescan) != 0);
  if (opening.error_code != kBassOk) return fail(opening.error_code, 0u);

  auto stream = std::make_unique<Stream>();
  stream->decoder = opening.decoder;
  if (stream->decoder.channels > UINT8_MAX || stream->decoder.rate > INT_MAX) {
    decoder_close(stream->decoder);
    return fail(kBassErrorFormat, 0u);
  }
  // A damaged ogg file can claim almost any length; its byte count has to fit.
  if (stream->decoder.length_frames > uint64_t{INT64_MAX} / frame_bytes(*stream)) {
    decoder_close(stream->decoder);
    return fail(kBassErrorFileFormat, 0u);
  }
  stream->converter = SDL_NewAudioStream(
      AUDIO_S16SYS, static_cast<Uint8>(stream->decoder.channels), static_cast<int>(stream->decoder.rate),
      output.spec.format, output.spec.channels, output.spec.freq);
  if (!stream->converter) {
    decoder_close(stream->decoder);
    return fail(kBassErrorFormat, 0u);
  }
  stream->clock.rate = stream->decoder.rate;
  stream->clock.length_frames = stream->decoder.length_frames;
  stream->decoded.resize(kDecodeChunkFrames * stream->decoder.channels);
  stream->converted.resize(output.spec.size / 2);

  while (output.next_handle == 0 || output.streams.contains(output.next_handle)) ++output.next_handle;
  const uint32_t handle = output.next_handle++;
  DeviceLock lock(output.device);
  output.streams.emplace(handle, std::move(stream));
  return succeed(handle);
}

bool audio_backend_stream_free(uint32_t handle) {
  if (!find_stream(handle)) return fail(kBassErrorHandle);
  std::unique_ptr<Stream> stream;
  {
    DeviceLock lock(output.device);
    const auto found = output.streams.find(handle);
    stream = std::move(found->second);
    output.streams.erase(found);
  }
  free_stream(*stream);
  return succeed();
}

bool audio_backend_channel_play(uint32_t handle) {
  Stream* stream = find_stream(handle);
  if (!stream) return fail(kBassErrorHandle);
  const auto time = now();
  DeviceLock lock(output.device);
  if (clock_update_playing(stream->clock, time)) return succeed();
  // Whatever was decoded ahead before the stop is dropped, so that the sound
  // goes on from where the clock stands.
  if (!reposition(*stream, stream->clock.anchor_frames)) return fail(kBassErrorPosition);
  clock_play(stream->clock, time);
  return succeed();
}

bool audio_backend_channel_stop(uint32_t handle) {
  Stream* stream = find_stream(handle);
  if (!stream) return fail(kBassErrorHandle);
  const auto time = now();
  DeviceLock lock(output.device);
  clock_stop(stream->clock, time);
  return succeed();
}

uint32_t audio_backend_channel_is_active(uint32_t handle) {
  Stream* stream = find_stream(handle);
  if (!stream) return fail(kBassErrorHandle, kBassActiveStopped);
  const auto time = now();
  DeviceLock lock(output.device);
  return succeed(clock_update_playing(stream->clock, time) ? kBassActivePlaying : kBassActiveStopped);
}

uint64_t audio_backend_channel_get_length(uint32_t handle) {
  const Stream* stream = find_stream(handle);
  if (!stream) return fail(kBassErrorHandle, kBassErrorValue);
  return succeed(stream->clock.length_frames * frame_bytes(*stream));
}

uint64_t audio_backend_channel_get_position(uint32_t handle) {
  const Stream* stream = find_stream(handle);
  if (!stream) return fail(kBassErrorHandle, kBassErrorValue);
  return succeed(clock_frames(stream->clock, now()) * frame_bytes(*stream));
}

bool audio_backend_channel_set_position(uint32_t handle, uint64_t bytes) {
  Stream* stream = find_stream(handle);
  if (!stream) return fail(kBassErrorHandle);
  const uint64_t frames = bytes / frame_bytes(*stream);
  if (frames > stream->clock.length_frames) return fail(kBassErrorPosition);
  const auto time = now();
  DeviceLock lock(output.device);
  if (!reposition(*stream, frames)) return fail(kBassErrorPosition);
  clock_seek(stream->clock, frames, time);
  return succeed();
}

double audio_backend_channel_bytes_to_seconds(uint32_t handle, uint64_t bytes) {
  const Stream* stream = find_stream(handle);
  if (!stream) return fail(kBassErrorHandle, -1.0);
  const uint64_t frames = bytes / frame_bytes(*stream);
  return succeed(static_cast<double>(frames) / stream->clock.rate);
}

uint64_t audio_backend_channel_seconds_to_bytes(uint32_t handle, double seconds) {
  const Stream* stream = find_stream(handle);
  if (!stream) return fail(kBassErrorHandle, kBassErrorValue);
  const double frames = std::round(seconds * stream->clock.rate);
  // Also keeps the byte count well inside 64 bits.
  if (!(frames >= 0.0 && frames < 0x1p60)) return fail(kBassErrorIllegalParam, kBassErrorValue);
  return succeed(static_cast<uint64_t>(frames) * frame_bytes(*stream));
}

int32_t audio_backend_error_get_code() { return last_error; }

void audio_backend_set_clock(AudioBackendClock clock) { clock_source = clock; }
