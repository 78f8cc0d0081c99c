/*
 * Tests the device and track layer over the audio backend. The fixture opens one device on silent
 * output and installs the fake clock, so a track's position moves only when a test advances
 * fake_time. Tests open fixture files as tracks and check exact lengths, position while playing
 * and stopped, seek clamping, the end of a stream, error codes and last_audio_error. Death tests
 * cover contract breaches such as releasing a handle twice. TearDown releases the track before it
 * clears the clock and releases the device.
 */
#include "audio_device/audio_device.hpp"

#include "audio_device/audio_backend.hpp"
#include "audio_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace std::chrono_literals;

namespace {

class AudioTrackTest : public testing::Test {
 protected:
  // The silent output is selected before init so that the device opens on it. The clock is
  // installed only after the device is open.
  void SetUp() override {
    use_silent_output();
    AudioResult<AudioDevice> opened = AudioDevice::init();
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    device = *opened;
    audio_backend_set_clock(read_fake_time);
  }

  // Either optional may be empty if SetUp or open stopped early, so each release is guarded.
  void TearDown() override {
    if (track) track->release();
    audio_backend_set_clock(nullptr);
    if (device) device->release();
  }

  // The opened track is kept in the fixture so that TearDown releases it, even when the test fails
  // part way.
  AudioTrack& open(const char* name) {
    AudioResult<AudioTrack> opened = AudioTrack::open(fixture(name));
    EXPECT_TRUE(opened.ok()) << name << ": " << opened.error().message();
    track = *opened;
    return *track;
  }

  // A failed read returns -1ns, a value no expectation in these tests uses, so the comparison that
  // follows also fails.
  std::chrono::nanoseconds position() const {
    AudioResult<std::chrono::nanoseconds> at = track->position();
    EXPECT_TRUE(at.ok());
    return at.ok() ? *at : -1ns;
  }

  std::optional<AudioDevice> device;
  std::optional<AudioTrack> track;
};

// The MP3 length is its frame count times 1152 samples, converted to nanoseconds. Adding 22050,
// half of 44100, rounds to nearest: one frame is 1152e9 / 44100 = 26122448.98 ns, which becomes
// 26122449 ns.
TEST_F(AudioTrackTest, OpensWithTheExactLengthStoppedAtTheStart) {
  const uint64_t mp3_frames = count_mp3_frames(read_bytes(fixture(kMp3_3s))) * 1152;
  ASSERT_GT(mp3_frames, 0u);
  const struct {
    const char* name;
    std::chrono::nanoseconds length;
  } cases[] = {
      {kOgg3s, 3s},
      // 1152-sample frames at 44100 Hz, rounded to the nanosecond.
      {kMp3_3s, std::chrono::nanoseconds((mp3_frames * 1'000'000'000 + 22050) / 44100)},
      {kOgg180s, 180s},
      {kOggBlip, 500us},
  };
  for (const auto& c : cases) {
    AudioResult<AudioTrack> opened = AudioTrack::open(fixture(c.name));
    ASSERT_TRUE(opened.ok()) << c.name;
    AudioTrack& t = *opened;
    EXPECT_EQ(t.length(), c.length) << c.name;
    EXPECT_FALSE(t.is_playing()) << c.name;
    AudioResult<std::chrono::nanoseconds> at = t.position();
    ASSERT_TRUE(at.ok());
    EXPECT_EQ(*at, 0ns) << c.name;
    t.release();
  }
}

// A chained file lasts as long as its links together, each at its own rate.
TEST_F(AudioTrackTest, ChainedOggLastsAsLongAsItsLinks) {
  // Only the links' durations add up: 1.5 s + 1.5 s is 3 s, whatever each link's rate or channel
  // count.
  const struct {
    const char* name;
    std::vector<ToneLink> links;
    std::chrono::nanoseconds length;
  } cases[] = {
      {"track_chain_rates.ogg", {{1.5, 44100, 2}, {1.5, 8000, 1}}, 3s},
      {"track_chain_channels.ogg", {{1.0, 8000, 1}, {1.0, 48000, 8}}, 2s},
  };
  for (const auto& c : cases) {
    AudioResult<AudioTrack> opened = AudioTrack::open(write_ogg_chain(c.name, c.links));
    ASSERT_TRUE(opened.ok()) << c.name;
    EXPECT_EQ(opened->length(), c.length) << c.name;
    opened->release();
  }
}

// The clock advances before play, but position stays 0 until play. It freezes at 1250 ms while
// stopped and resumes from there on the next play.
TEST_F(AudioTrackTest, PositionFollowsTheClockWhilePlaying) {
  AudioTrack& t = open(kMp3_3s);
  fake_time += 1s;
  EXPECT_EQ(position(), 0ns) << "not started yet";

  ASSERT_TRUE(t.play().ok());
  EXPECT_TRUE(t.is_playing());
  fake_time += 1250ms;
  EXPECT_EQ(position(), 1250ms);

  ASSERT_TRUE(t.stop().ok());
  EXPECT_FALSE(t.is_playing());
  fake_time += 10s;
  EXPECT_EQ(position(), 1250ms);

  ASSERT_TRUE(t.play().ok());
  fake_time += 500ms;
  EXPECT_EQ(position(), 1750ms);
}

// Over two seconds of playing, read at uneven times, the position is the time
// played to the frame: it neither drifts nor jumps with the output's buffers.
TEST_F(AudioTrackTest, PositionAdvancesFrameByFrameOverTwoSeconds) {
  // Expected values floor the elapsed time to whole frames and convert back, rounding to the
  // nanosecond. After 1 ns there are 0 frames, so 0 ns. After 22676 ns there is 1 frame, which is
  // about 22675.7 ns and rounds to 22676 ns.
  AudioTrack& t = open(kOgg3s);
  ASSERT_TRUE(t.play().ok());
  std::chrono::nanoseconds played{0};
  // 22676 ns is just over one frame at 44100 Hz.
  for (const std::chrono::nanoseconds step : {1ns, 22675ns, 1ns, 22675ns, 1'000'000ns, 21'333'333ns, 500'000'000ns,
                                              977'621'315ns, 499'999'999ns, 1ns}) {
    fake_time += step;
    played += step;
    // The largest product, 2e9 * 44100, stays well within int64_t.
    const int64_t frames = played.count() * 44100 / 1'000'000'000;
    EXPECT_EQ(position(), std::chrono::nanoseconds(std::llround(static_cast<double>(frames) / 44100 * 1e9)))
        << "after " << played.count() << " ns";
  }
  EXPECT_EQ(played, 2s);
  EXPECT_EQ(position(), 2s);
  EXPECT_TRUE(t.is_playing());
}

// Targets at or past the 180 s end land at 179999 ms, one millisecond before it. Negative targets
// land at 0.
TEST_F(AudioTrackTest, SeekClampsToJustBeforeTheEndAndKeepsThePlayingState) {
  struct Case {
    std::chrono::nanoseconds target;
    std::chrono::nanoseconds lands_at;
  };
  const Case cases[] = {
      {200s, 179999ms},
      {12500ms, 12500ms},
      {180s, 179999ms},
      {0ns, 0ns},
      {-3s, 0ns},
  };
  AudioTrack& t = open(kOgg180s);
  // The same cases run once stopped and then again after play, to show that seeking keeps
  // whichever state the track had.
  for (const bool playing : {false, true}) {
    if (playing) {
      ASSERT_TRUE(t.play().ok());
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "playing " << playing << ", target " << c.target.count() << " ns");
      ASSERT_TRUE(t.seek(c.target).ok());
      EXPECT_EQ(position(), c.lands_at);
      EXPECT_EQ(t.is_playing(), playing);
      EXPECT_EQ(t.length(), 180s);
    }
  }
  // Still playing from the previous loop, so one second of clock carries 12500 ms on to 13500 ms.
  ASSERT_TRUE(t.seek(12500ms).ok());
  fake_time += 1s;
  EXPECT_EQ(position(), 13500ms) << "plays on from the new position";
}

TEST_F(AudioTrackTest, EndOfTheStreamStopsTheTrack) {
  AudioTrack& t = open(kOgg180s);
  ASSERT_TRUE(t.play().ok());
  // The seek clamps to 179999 ms, so the remaining 1 ms runs out within the 2 s and the track
  // stops at exactly 180 s.
  ASSERT_TRUE(t.seek(200s).ok());
  fake_time += 2s;
  EXPECT_FALSE(t.is_playing());
  EXPECT_EQ(position(), 180s);
  EXPECT_EQ(t.length(), 180s);

  ASSERT_TRUE(t.seek(1s).ok());
  EXPECT_FALSE(t.is_playing()) << "a seek does not restart it";
  EXPECT_EQ(position(), 1s);
}

// The blip is 500 us long, under the one-millisecond margin a seek keeps before the end, so any
// target lands at 0.
TEST_F(AudioTrackTest, SeekOnATrackShorterThanAMillisecondGoesToTheStart) {
  AudioTrack& t = open(kOggBlip);
  ASSERT_TRUE(t.seek(1s).ok());
  EXPECT_EQ(position(), 0ns);
}

// Each file fails with a distinct code. A path that cannot be opened gives FileOpen. Unreadable
// content or the huge granule gives FileFormat. A readable file with a 1 Hz or 100 Hz rate gives
// Format.
TEST_F(AudioTrackTest, UnreadableFilesGiveTheirErrorCode) {
  const auto dir = std::filesystem::path(testing::TempDir());
  const auto text = dir / "track_not_audio.ogg";
  std::ofstream(text) << "plain text\n";
  // vorbisfile would measure this track as 0 long.
  OggPages huge_granule(read_bytes(fixture(kOgg3s)));
  huge_granule.set_granule(huge_granule.audio_pages(1).front(), int64_t{1} << 60);
  struct Case {
    std::filesystem::path path;
    int32_t code;
  };
  const Case cases[] = {
      {dir / "track_missing.mp3", kBassErrorFileOpen},
      {text, kBassErrorFileFormat},
      {dir / "track_\xFF\xFE.ogg", kBassErrorFileOpen},  // not UTF-8
      // Stated sample rates that no music file has.
      {ogg_claiming_rate(fixture(kOgg3s), 1, "track_1_hz.ogg"), kBassErrorFormat},
      {ogg_claiming_rate(fixture(kOgg3s), 100, "track_100_hz.ogg"), kBassErrorFormat},
      {huge_granule.write("track_huge_granule.ogg"), kBassErrorFileFormat},
  };
  for (const Case& c : cases) {
    AudioResult<AudioTrack> opened = AudioTrack::open(c.path);
    ASSERT_FALSE(opened.ok()) << c.path;
    EXPECT_EQ(opened.error().error_code, c.code) << c.path;
  }
}

// last_audio_error is set by a failing call and cleared again by the next successful one.
TEST_F(AudioTrackTest, LastErrorFollowsTheMostRecentCall) {
  AudioTrack& t = open(kOgg3s);
  EXPECT_EQ(last_audio_error(), std::nullopt);
  ASSERT_FALSE(AudioTrack::open("/nonexistent.ogg").ok());
  ASSERT_TRUE(last_audio_error().has_value());
  EXPECT_EQ(last_audio_error()->error_code, kBassErrorFileOpen);
  ASSERT_TRUE(t.position().ok());
  EXPECT_EQ(last_audio_error(), std::nullopt);
}

TEST_F(AudioTrackTest, CallsOnAReleasedTrackFail) {
  AudioResult<AudioTrack> opened = AudioTrack::open(fixture(kOgg3s));
  ASSERT_TRUE(opened.ok());
  // The copy holds the same stream handle, so releasing the original leaves the copy pointing at a
  // freed stream.
  AudioTrack copy = *opened;
  opened->release();
  for (const AudioResult<void>& result : {copy.play(), copy.stop(), copy.seek(1s)}) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().error_code, kBassErrorHandle);
  }
  ASSERT_FALSE(copy.position().ok());
  EXPECT_EQ(copy.position().error().error_code, kBassErrorHandle);
  // is_playing has no error channel and simply reports false.
  EXPECT_FALSE(copy.is_playing());
}

TEST_F(AudioTrackTest, SecondDeviceIsRefused) {
  // The fixture already opened a device, so a second init is refused.
  AudioResult<AudioDevice> second = AudioDevice::init();
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().error_code, kBassErrorAlready);
}

TEST(AudioDevice, InitWithoutAnOutputFails) {
  setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  AudioResult<AudioDevice> device = AudioDevice::init();
  // Silent output is restored before any assertion can end the test, so later tests do not inherit
  // the missing driver.
  use_silent_output();
  ASSERT_FALSE(device.ok());
  EXPECT_EQ(device.error().error_code, kBassErrorDriver);
}

// Values 0 to 4 map to the states in this order; the next test shows that 5 ends the program.
TEST(AudioTrackState, ValuesOfTheActivityQuery) {
  EXPECT_EQ(audio_track_state_from_value(0), AudioTrackState::Stopped);
  EXPECT_EQ(audio_track_state_from_value(1), AudioTrackState::Playing);
  EXPECT_EQ(audio_track_state_from_value(2), AudioTrackState::Stalled);
  EXPECT_EQ(audio_track_state_from_value(3), AudioTrackState::Paused);
  EXPECT_EQ(audio_track_state_from_value(4), AudioTrackState::PausedDevice);
}

TEST(AudioDeathTest, ContractBreachesStopTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  use_silent_output();
  EXPECT_EXIT(audio_track_state_from_value(5), testing::ExitedWithCode(EXIT_FAILURE),
              "Invalid audio track state value!");
  EXPECT_EXIT(AudioDevice{}.release(), testing::ExitedWithCode(EXIT_FAILURE),
              "Failed to free BASS audio device: AudioError \\{ error_code: 8 \\}");
  EXPECT_EXIT((AudioTrack{1s, 0xBAD}.release()), testing::ExitedWithCode(EXIT_FAILURE),
              "Failed to free BASS stream: AudioError \\{ error_code: 5 \\}");
  // The 10-character string embeds a NUL at index 5, and open reports that position.
  EXPECT_EXIT((void)AudioTrack::open(std::string("music\0.ogg", 10)), testing::ExitedWithCode(EXIT_FAILURE),
              "NUL byte at position 5");
  EXPECT_EXIT(
      {
        ASSERT_TRUE(AudioDevice::init().ok());  // leaves the error code at 0
        (void)failed_audio_call();
      },
      testing::ExitedWithCode(EXIT_FAILURE), "failed without an error code");
}

// The copy shares the handle, so its release frees an already freed stream and ends the program
// before device.release runs.
TEST(AudioDeathTest, ReleasingATrackTwiceStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        use_silent_output();
        AudioDevice device = *AudioDevice::init();
        AudioTrack track = *AudioTrack::open(fixture(kOgg3s));
        AudioTrack copy = track;
        track.release();
        copy.release();
        device.release();
      },
      testing::ExitedWithCode(EXIT_FAILURE), "Failed to free BASS stream: AudioError \\{ error_code: 5 \\}");
}

}  // namespace
