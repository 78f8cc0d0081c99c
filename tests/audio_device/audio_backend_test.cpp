#include "audio_device/audio_backend.hpp"

#include "audio_test_support.hpp"
#include "common/fatal.hpp"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <thread>

#include <unistd.h>

namespace {

// Opens the output on SDL's disk driver, which writes what the device plays to
// a file of the test's own; outputs opened later are silent again. Empty when
// the output does not open.
std::filesystem::path open_disk_output(const char* name) {
  const auto path = std::filesystem::path(testing::TempDir()) / (std::to_string(::getpid()) + "_" + name);
  std::filesystem::remove(path);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  const bool initialised = audio_backend_init(kBassDefaultDevice, 48000);
  use_silent_output();
  return initialised ? path : std::filesystem::path{};
}

class AudioBackend : public testing::Test {
 protected:
  void SetUp() override {
    use_silent_output();
    ASSERT_TRUE(audio_backend_init(kBassDefaultDevice, 48000));
  }
  void TearDown() override {
    audio_backend_set_clock(nullptr);
    EXPECT_TRUE(audio_backend_free());
  }
};

TEST(AudioBackendDevice, InitAndFreeReportTheirErrors) {
  use_silent_output();
  EXPECT_FALSE(audio_backend_free());
  EXPECT_EQ(audio_backend_error_get_code(), kBassErrorInit);
  EXPECT_EQ(audio_backend_stream_create_file(fixture(kOgg3s).c_str(), 0), 0u);
  EXPECT_EQ(audio_backend_error_get_code(), kBassErrorInit);
  EXPECT_FALSE(audio_backend_init(3, 48000));
  EXPECT_EQ(audio_backend_error_get_code(), kBassErrorDevice);
  EXPECT_FALSE(audio_backend_init(kBassDefaultDevice, 0));
  EXPECT_EQ(audio_backend_error_get_code(), kBassErrorIllegalParam);

  ASSERT_TRUE(audio_backend_init(kBassDefaultDevice, 48000));
  EXPECT_EQ(audio_backend_error_get_code(), kBassOk);
  EXPECT_FALSE(audio_backend_init(kBassDefaultDevice, 48000));
  EXPECT_EQ(audio_backend_error_get_code(), kBassErrorAlready);
  EXPECT_TRUE(audio_backend_free());
  EXPECT_EQ(audio_backend_error_get_code(), kBassOk);
}

TEST(AudioBackendDevice, MissingDriverIsADriverError) {
  setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  EXPECT_FALSE(audio_backend_init(kBassDefaultDevice, 48000));
  EXPECT_EQ(audio_backend_error_get_code(), kBassErrorDriver);
  use_silent_output();
  ASSERT_TRUE(audio_backend_init(kBassDefaultDevice, 48000)) << "a failed init leaves nothing behind";
  EXPECT_TRUE(audio_backend_free());
}

TEST_F(AudioBackend, EveryStreamCallRejectsAnUnknownHandle) {
  constexpr uint32_t kNoStream = 0xBAD;
  const auto expect_handle_error = [](const char* call) {
    EXPECT_EQ(audio_backend_error_get_code(), kBassErrorHandle) << call;
  };
  EXPECT_FALSE(audio_backend_stream_free(kNoStream));
  expect_handle_error("free");
  EXPECT_FALSE(audio_backend_channel_play(kNoStream));
  expect_handle_error("play");
  EXPECT_FALSE(audio_backend_channel_stop(kNoStream));
  expect_handle_error("stop");
  EXPECT_EQ(audio_backend_channel_is_active(kNoStream), kBassActiveStopped);
  expect_handle_error("is_active");
  EXPECT_EQ(audio_backend_channel_get_length(kNoStream), kBassErrorValue);
  expect_handle_error("get_length");
  EXPECT_EQ(audio_backend_channel_get_position(kNoStream), kBassErrorValue);
  expect_handle_error("get_position");
  EXPECT_FALSE(audio_backend_channel_set_position(kNoStream, 0));
  expect_handle_error("set_position");
  EXPECT_LT(audio_backend_channel_bytes_to_seconds(kNoStream, 0), 0.0);
  expect_handle_error("bytes_to_seconds");
  EXPECT_EQ(audio_backend_channel_seconds_to_bytes(kNoStream, 0.0), kBassErrorValue);
  expect_handle_error("seconds_to_bytes");
}

TEST_F(AudioBackend, FreedStreamIsGone) {
  const uint32_t stream = audio_backend_stream_create_file(fixture(kOgg3s).c_str(), kBassStreamPrescan);
  ASSERT_NE(stream, 0u);
  EXPECT_TRUE(audio_backend_stream_free(stream));
  EXPECT_FALSE(audio_backend_stream_free(stream));
  EXPECT_EQ(audio_backend_error_get_code(), kBassErrorHandle);
  const uint32_t next = audio_backend_stream_create_file(fixture(kOgg3s).c_str(), kBassStreamPrescan);
  EXPECT_NE(next, stream) << "handles are not reused";
  EXPECT_TRUE(audio_backend_stream_free(next));
}

TEST_F(AudioBackend, ByteAndSecondConversions) {
  // 44100 Hz stereo: four bytes a frame.
  const uint32_t stream = audio_backend_stream_create_file(fixture(kOgg3s).c_str(), kBassStreamPrescan);
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(audio_backend_channel_get_length(stream), 3u * 44100 * 4);
  EXPECT_EQ(audio_backend_channel_bytes_to_seconds(stream, 3u * 44100 * 4), 3.0);
  EXPECT_EQ(audio_backend_channel_bytes_to_seconds(stream, 44100 * 4 + 3), 1.0) << "inside a frame rounds down";
  EXPECT_EQ(audio_backend_channel_seconds_to_bytes(stream, 12.5), 551250u * 4);

  for (uint64_t frame = 0; frame < 3 * 44100; frame += 997) {
    const double seconds = audio_backend_channel_bytes_to_seconds(stream, frame * 4);
    ASSERT_EQ(audio_backend_channel_seconds_to_bytes(stream, seconds), frame * 4) << "frame " << frame;
  }

  for (const double bad : {-0.5, std::nan(""), double{INFINITY}}) {
    EXPECT_EQ(audio_backend_channel_seconds_to_bytes(stream, bad), kBassErrorValue) << bad;
    EXPECT_EQ(audio_backend_error_get_code(), kBassErrorIllegalParam);
  }
  EXPECT_TRUE(audio_backend_stream_free(stream));
}

TEST_F(AudioBackend, SetPositionStaysInsideTheStreamAndOnFrames) {
  audio_backend_set_clock(read_fake_time);
  const uint32_t stream = audio_backend_stream_create_file(fixture(kOgg3s).c_str(), kBassStreamPrescan);
  ASSERT_NE(stream, 0u);
  const uint64_t length = audio_backend_channel_get_length(stream);

  EXPECT_TRUE(audio_backend_channel_set_position(stream, 1001 * 4 + 3));
  EXPECT_EQ(audio_backend_channel_get_position(stream), 1001u * 4);
  EXPECT_TRUE(audio_backend_channel_set_position(stream, length));
  EXPECT_EQ(audio_backend_channel_get_position(stream), length);
  EXPECT_FALSE(audio_backend_channel_set_position(stream, length + 4));
  EXPECT_EQ(audio_backend_error_get_code(), kBassErrorPosition);
  EXPECT_EQ(audio_backend_channel_get_position(stream), length) << "a refused seek moves nothing";
  EXPECT_TRUE(audio_backend_stream_free(stream));
}

TEST_F(AudioBackend, UnreadableFilesAndTheErrorReset) {
  const auto text = std::filesystem::path(testing::TempDir()) / "backend_not_audio.mp3";
  std::ofstream(text) << "plain text\n";
  EXPECT_EQ(audio_backend_stream_create_file("/nonexistent/track.ogg", kBassStreamPrescan), 0u);
  EXPECT_EQ(audio_backend_error_get_code(), kBassErrorFileOpen);
  EXPECT_EQ(audio_backend_stream_create_file(text.c_str(), kBassStreamPrescan), 0u);
  EXPECT_EQ(audio_backend_error_get_code(), kBassErrorFileFormat);
  EXPECT_EQ(audio_backend_stream_create_file(nullptr, 0), 0u);
  EXPECT_EQ(audio_backend_error_get_code(), kBassErrorIllegalParam);

  const uint32_t stream = audio_backend_stream_create_file(fixture(kMp3_3s).c_str(), kBassStreamPrescan);
  EXPECT_NE(stream, 0u);
  EXPECT_EQ(audio_backend_error_get_code(), kBassOk);
  EXPECT_TRUE(audio_backend_stream_free(stream));
}

// A copy of an ogg file whose last page claims `frames` as its end position.
std::filesystem::path ogg_claiming_length(const std::filesystem::path& source, uint64_t frames,
                                          const std::string& name) {
  std::vector<uint8_t> bytes = read_bytes(source);
  size_t page = bytes.size();
  for (size_t at = 0; at + 27 <= bytes.size(); ++at) {
    if (std::memcmp(&bytes[at], "OggS", 4) == 0) page = at;
  }
  EXPECT_LT(page, bytes.size());
  for (int i = 0; i < 8; ++i) bytes[page + 6 + i] = static_cast<uint8_t>(frames >> (8 * i));
  reseal_ogg_page(bytes, page);

  const auto path = std::filesystem::path(testing::TempDir()) / name;
  write_bytes(path, bytes);
  return path;
}

// Four bytes a frame: a claimed length from 2^61 frames on has no byte count.
TEST_F(AudioBackend, ClaimedLengthMustFitAByteCount) {
  constexpr uint64_t kLongest = (uint64_t{1} << 61) - 1;
  const struct {
    uint64_t frames;
    bool opens;
  } cases[] = {
      {3 * 44100 - 1000, true},
      {kLongest, true},
      {kLongest + 1, false},
      {(uint64_t{1} << 62) + 1000, false},  // would wrap round to 4000 bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    const auto path = ogg_claiming_length(fixture(kOgg3s), c.frames, "backend_claimed_length.ogg");
    const uint32_t stream = audio_backend_stream_create_file(path.c_str(), kBassStreamPrescan);
    if (!c.opens) {
      EXPECT_EQ(stream, 0u);
      EXPECT_EQ(audio_backend_error_get_code(), kBassErrorFileFormat);
      continue;
    }
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(audio_backend_channel_get_length(stream), c.frames * 4);
    EXPECT_TRUE(audio_backend_stream_free(stream));
  }
}

TEST_F(AudioBackend, PlayStopAndTheEndOfTheStream) {
  audio_backend_set_clock(read_fake_time);
  const uint32_t stream = audio_backend_stream_create_file(fixture(kOgg3s).c_str(), kBassStreamPrescan);
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(audio_backend_channel_is_active(stream), kBassActiveStopped);

  ASSERT_TRUE(audio_backend_channel_play(stream));
  EXPECT_EQ(audio_backend_channel_is_active(stream), kBassActivePlaying);
  fake_time += std::chrono::seconds(1);
  EXPECT_EQ(audio_backend_channel_get_position(stream), 44100u * 4);
  ASSERT_TRUE(audio_backend_channel_stop(stream));
  fake_time += std::chrono::seconds(1);
  EXPECT_EQ(audio_backend_channel_get_position(stream), 44100u * 4);
  EXPECT_EQ(audio_backend_channel_is_active(stream), kBassActiveStopped);

  ASSERT_TRUE(audio_backend_channel_play(stream));
  fake_time += std::chrono::seconds(5);
  EXPECT_EQ(audio_backend_channel_get_position(stream), audio_backend_channel_get_length(stream));
  EXPECT_EQ(audio_backend_channel_is_active(stream), kBassActiveStopped);
  EXPECT_TRUE(audio_backend_stream_free(stream));
}

// Streams left open when the device goes are freed with it.
TEST(AudioBackendDevice, FreeTakesOpenStreamsAlong) {
  use_silent_output();
  ASSERT_TRUE(audio_backend_init(kBassDefaultDevice, 48000));
  const uint32_t stream = audio_backend_stream_create_file(fixture(kMp3_3s).c_str(), kBassStreamPrescan);
  ASSERT_NE(stream, 0u);
  ASSERT_TRUE(audio_backend_channel_play(stream));
  EXPECT_TRUE(audio_backend_free());
  EXPECT_FALSE(audio_backend_channel_play(stream));
  EXPECT_EQ(audio_backend_error_get_code(), kBassErrorHandle);
}

// Registered before the device is initialised, so it runs after the device's
// own exit hook: by then nothing may mix any more.
void report_output_still_open() {
  if (audio_backend_free()) print_error_line("the output was still open at exit");
}

// A fatal stop while a track plays ends the process with its message alone:
// the device and its mixing thread are gone before static objects are.
TEST(AudioBackendDeathTest, FatalStopWhilePlayingFreesTheOutputFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        use_silent_output();
        std::atexit(report_output_still_open);
        if (!audio_backend_init(kBassDefaultDevice, 48000)) std::abort();
        const uint32_t stream = audio_backend_stream_create_file(fixture(kOgg3s).c_str(), kBassStreamPrescan);
        if (stream == 0 || !audio_backend_channel_play(stream)) std::abort();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        fatal("Stopped while playing");
      },
      testing::ExitedWithCode(1), testing::StrEq("Stopped while playing\n"));
}

// SDL's disk driver writes what the device plays to a file: 48000 Hz stereo
// 16-bit. It writes at playing pace, so the file grows in time order.
TEST(AudioBackendOutput, DevicePlaysTheTrackOnlyWhilePlaying) {
  const auto output_path = open_disk_output("backend_output.raw");
  ASSERT_FALSE(output_path.empty());

  const auto wait_for_size = [&](uintmax_t bytes) {
    for (int i = 0; i < 400 && (!std::filesystem::exists(output_path) || std::filesystem::file_size(output_path) < bytes); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  // File writes arrive in blocks of up to 8 KiB.
  constexpr uintmax_t kBlock = 8192;
  const uint32_t stream = audio_backend_stream_create_file(fixture(kOgg3s).c_str(), kBassStreamPrescan);
  ASSERT_NE(stream, 0u);
  wait_for_size(2 * kBlock);
  ASSERT_TRUE(audio_backend_channel_play(stream));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(audio_backend_channel_stop(stream));
  wait_for_size(std::filesystem::file_size(output_path) + 4 * kBlock);
  EXPECT_TRUE(audio_backend_stream_free(stream));
  EXPECT_TRUE(audio_backend_free());

  const std::vector<uint8_t> bytes = read_bytes(output_path);
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  ASSERT_GT(samples.size(), 6 * kBlock / 2);
  const auto loudest = [&](size_t from, size_t to) {
    int peak = 0;
    for (size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(int{samples[i]}));
    return peak;
  };
  EXPECT_EQ(loudest(0, kBlock / 2), 0) << "silence before play";
  EXPECT_GT(loudest(0, samples.size()), 3000) << "the track at its own loudness";
  EXPECT_EQ(loudest(samples.size() - kBlock / 2, samples.size()), 0) << "silence after stop";
}

}  // namespace

namespace {

// The loudest sample and the rate of zero crossings of the left channel, in
// windows of 0.1 s of 48000 Hz stereo output from its first sound on.
struct Window {
  int peak = 0;
  double hertz = 0;
};

std::vector<Window> tone_windows(const std::vector<int16_t>& samples) {
  size_t start = 0;
  while (start < samples.size() && std::abs(int{samples[start]}) < 1000) ++start;
  constexpr size_t kFrames = 4800;
  std::vector<Window> windows;
  for (size_t at = start / 2; (at + kFrames) * 2 <= samples.size(); at += kFrames) {
    Window window;
    int crossings = 0;
    for (size_t i = at; i < at + kFrames; ++i) {
      window.peak = std::max(window.peak, std::abs(int{samples[i * 2]}));
      if (i > at && (samples[i * 2] >= 0) != (samples[(i - 1) * 2] >= 0)) ++crossings;
    }
    window.hertz = crossings / 2.0 / 0.1;
    windows.push_back(window);
  }
  return windows;
}

// A chained file plays at the same pitch through every link, whatever each
// link's rate and channel count: the output is converted from the format of
// the link it comes from.
TEST(AudioBackendOutput, ChainedLinksPlayInTheirOwnFormats) {
  const auto track = write_ogg_chain("backend_chain.ogg", {{0.6, 44100, 2}, {0.6, 8000, 1}, {0.6, 22050, 8}});
  const auto output_path = open_disk_output("backend_chain_output.raw");
  ASSERT_FALSE(output_path.empty());
  const uint32_t stream = audio_backend_stream_create_file(track.c_str(), kBassStreamPrescan);
  ASSERT_NE(stream, 0u);
  ASSERT_TRUE(audio_backend_channel_play(stream));
  while (audio_backend_channel_is_active(stream) == kBassActivePlaying) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(audio_backend_stream_free(stream));
  EXPECT_TRUE(audio_backend_free());

  const std::vector<uint8_t> bytes = read_bytes(output_path);
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  const std::vector<Window> windows = tone_windows(samples);
  // The clock ends the stream after 1.8 s; what the device had taken by then
  // may fall a few buffers short.
  ASSERT_GE(windows.size(), 16u);
  for (size_t i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(windows[i].peak, 6000);
    // A crossing more or less where a link starts its tone anew.
    EXPECT_NEAR(windows[i].hertz, 441.0, 15.0);
  }
}

}  // namespace

// What the mixer hands to SDL's converter at a time, seen by standing in for
// SDL's function in this test program and passing every call on.
namespace {
int largest_conversion_bytes = 0;
}  // namespace

extern "C" int SDL_AudioStreamPut(void* stream, const void* samples, int bytes) {
  using Put = int (*)(void*, const void*, int);
  static const auto sdl_put = reinterpret_cast<Put>(dlsym(RTLD_NEXT, "SDL_AudioStreamPut"));
  largest_conversion_bytes = std::max(largest_conversion_bytes, bytes);
  return sdl_put(stream, samples, bytes);
}

namespace {

// The mixer decodes and converts at most what plays during one output buffer
// (1024 frames at 48000 Hz) at a time, whatever the stream's rate.
TEST_F(AudioBackend, ConvertsAtMostOneOutputBufferAtATime) {
  const struct {
    const char* name;
    uint32_t rate;
    uint32_t channels;
  } cases[] = {{kOgg180s, 8000, 1}, {kOgg3s, 44100, 2}, {kMp3_3s, 44100, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t stream = audio_backend_stream_create_file(fixture(c.name).c_str(), kBassStreamPrescan);
    ASSERT_NE(stream, 0u);
    largest_conversion_bytes = 0;
    ASSERT_TRUE(audio_backend_channel_play(stream));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(audio_backend_stream_free(stream));
    EXPECT_GT(largest_conversion_bytes, 0) << "the stream was mixed";
    const int buffer_frames = static_cast<int>((1024 * c.rate + 47999) / 48000);
    EXPECT_LE(largest_conversion_bytes, buffer_frames * static_cast<int>(c.channels) * 2);
  }
}

}  // namespace
