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

constexpr uint8_t kOutputChannels = 2;
constexpr uint16_t kOutputBufferFrames = 1024;

struct Stream {
  StreamDecoder decoder;
  SDL_AudioStream* converter = nullptr;  // from `converting` to the output's rate and channels
  SampleFormat converting;
  StreamClock clock;
  bool decoder_done = false;  // everything up to the end is in the converter or carried
  std::vector<int16_t> decoded;  // one read of the decoder, at most a callback's worth
  // The output of the previous link's converter, which plays before the current one's.
  std::vector<int16_t> carried;
  size_t carried_at = 0;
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

SDL_AudioStream* new_converter(SampleFormat from) {
  return SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(from.channels), static_cast<int>(from.rate),
                            output.spec.format, output.spec.channels, output.spec.freq);
}

// The frames at `rate` that play during one output buffer, rounded up: the
// most that is decoded and converted at a time.
size_t frames_per_buffer(uint32_t rate) {
  return static_cast<size_t>((uint64_t{output.spec.samples} * rate + static_cast<uint64_t>(output.spec.freq) - 1) /
                             static_cast<uint64_t>(output.spec.freq));
}

int carried_bytes(const Stream& stream) { return static_cast<int>((stream.carried.size() - stream.carried_at) * 2); }

// Called with the device lock held.
bool reposition(Stream& stream, uint64_t frames) {
  SDL_AudioStreamClear(stream.converter);
  stream.carried.clear();
  stream.carried_at = 0;
  if (frames >= stream.decoder.length_frames) {
    stream.decoder_done = true;
    return true;
  }
  stream.decoder_done = false;
  return decoder_seek(stream.decoder, frames);
}

// At a change of link the old converter's remaining output is carried over,
// so that the new link's samples play after it.
bool convert_from(Stream& stream, SampleFormat format) {
  if (stream.converting == format) return true;
  SDL_AudioStreamFlush(stream.converter);
  const int left = SDL_AudioStreamAvailable(stream.converter);
  stream.carried.erase(stream.carried.begin(), stream.carried.begin() + static_cast<long>(stream.carried_at));
  stream.carried_at = 0;
  const size_t kept = stream.carried.size();
  stream.carried.resize(kept + static_cast<size_t>(left) / 2);
  const int got = SDL_AudioStreamGet(stream.converter, stream.carried.data() + kept, left);
  stream.carried.resize(kept + static_cast<size_t>(std::max(got, 0)) / 2);
  SDL_AudioStream* converter = new_converter(format);
  if (!converter) return false;
  SDL_FreeAudioStream(stream.converter);
  stream.converter = converter;
  stream.converting = format;
  return true;
}

void fill_converter(Stream& stream, int wanted_bytes) {
  while (!stream.decoder_done &&
         carried_bytes(stream) + SDL_AudioStreamAvailable(stream.converter) < wanted_bytes) {
    const SampleFormat next = decoder_next_format(stream.decoder);
    const size_t frames = std::min(frames_per_buffer(next.rate), stream.decoded.size() / std::max(next.channels, 1u));
    const DecodedChunk chunk = decoder_read(stream.decoder, stream.decoded.data(), frames);
    if (chunk.frames == 0 || !convert_from(stream, chunk.format)) {
      SDL_AudioStreamFlush(stream.converter);
      stream.decoder_done = true;
      break;
    }
    SDL_AudioStreamPut(stream.converter, stream.decoded.data(),
                       static_cast<int>(chunk.frames * chunk.format.channels * sizeof(int16_t)));
  }
}

// Up to `bytes` of the stream's output, carried samples first.
int take_output(Stream& stream, int16_t* out, int bytes) {
  const int from_carried = std::min(bytes, carried_bytes(stream)) / 2 * 2;
  if (from_carried > 0) {
    std::memcpy(out, stream.carried.data() + stream.carried_at, static_cast<size_t>(from_carried));
    stream.carried_at += static_cast<size_t>(from_carried) / 2;
  }
  const int from_converter = SDL_AudioStreamGet(stream.converter, out + from_carried / 2, bytes - from_carried);
  return from_carried + std::max(from_converter, 0);
}

void mix_streams(void*, Uint8* out, int length) {
  std::memset(out, 0, static_cast<size_t>(length));
  auto* mix = reinterpret_cast<int16_t*>(out);
  for (auto& [handle, stream] : output.streams) {
    if (!stream->clock.playing) continue;
    const int wanted = std::min(length, static_cast<int>(stream->converted.size() * 2));
    fill_converter(*stream, wanted);
    const int got = take_output(*stream, stream->converted.data(), wanted);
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
  const auto refuse = [&](int32_t code) {
    SDL_FreeAudioStream(stream->converter);
    decoder_close(stream->decoder);
    return fail(code, 0u);
  };
  // A damaged ogg file can claim almost any length; its byte count has to fit.
  if (stream->decoder.length_frames > uint64_t{INT64_MAX} / frame_bytes(*stream)) return refuse(kBassErrorFileFormat);
  // Every link's format is tried here, so that mixing never meets one the
  // output cannot take.
  size_t read_frames = 0;
  uint32_t most_channels = 0;
  for (const DecoderLink& link : stream->decoder.links) {
    if (link.format.channels > UINT8_MAX) return refuse(kBassErrorFormat);
    SDL_AudioStream* converter = new_converter(link.format);
    if (!converter) return refuse(kBassErrorFormat);
    SDL_FreeAudioStream(converter);
    read_frames = std::max(read_frames, frames_per_buffer(link.format.rate));
    most_channels = std::max(most_channels, link.format.channels);
  }
  stream->converting = decoder_next_format(stream->decoder);
  stream->converter = new_converter(stream->converting);
  if (!stream->converter) return refuse(kBassErrorFormat);
  stream->clock.rate = stream->decoder.rate;
  stream->clock.length_frames = stream->decoder.length_frames;
  stream->decoded.resize(read_frames * most_channels);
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
