/*
 * Tests a clock that turns elapsed time into whole frames at a stream's rate: play anchors it at
 * an instant, stop freezes the count, seek sets the frame and keeps the playing state, and
 * reaching length_frames clamps the count and stops it. Each call is given the current time, so
 * the tests pass fixed instants offset from kStart.
 */
#include "audio_device/stream_clock.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::nanoseconds kStart = 5s;

// With length_frames at UINT64_MAX the clock never reaches its end.
StreamClock playing_clock(uint32_t rate, uint64_t length_frames) {
  StreamClock clock{.rate = rate, .length_frames = length_frames};
  clock_play(clock, kStart);
  return clock;
}

TEST(StreamClock, AdvancesInWholeFramesAtTheStreamRate) {
  struct Case {
    uint32_t rate;
    std::chrono::nanoseconds elapsed;
    uint64_t frames;
  };
  // One frame at 44100 Hz lasts 22675.7 ns.
  const Case cases[] = {
      {44100, 0ns, 0},          {44100, 22675ns, 0},       {44100, 22676ns, 1},
      {44100, 1s, 44100},       {44100, 2500ms, 110250},   {8000, 179999ms, 1439992},
      {48000, 1s + 999999999ns, 95999},
      // Ten days at 192 kHz: no overflow in the arithmetic.
      {192000, 240h, 165'888'000'000},
  };
  // Counts round down: 1.999999999 s at 48000 Hz is 95999.99995 frames, reported as 95999.
  for (const Case& c : cases) {
    const StreamClock clock = playing_clock(c.rate, UINT64_MAX);
    EXPECT_EQ(clock_frames(clock, kStart + c.elapsed), c.frames) << c.rate << " Hz after " << c.elapsed.count() << " ns";
  }
}

TEST(StreamClock, StoppedClockDoesNotMoveAndResumesWhereItStopped) {
  StreamClock clock{.rate = 1000, .length_frames = 10'000};
  EXPECT_EQ(clock_frames(clock, kStart + 3s), 0u) << "a new clock stands still";

  clock_play(clock, kStart);
  clock_stop(clock, kStart + 2s);
  EXPECT_FALSE(clock.playing);
  EXPECT_EQ(clock_frames(clock, kStart + 9s), 2000u);

  // Resumes from the 2000 frames frozen by the stop, so one second later at 1000 Hz it reads 3000.
  clock_play(clock, kStart + 20s);
  EXPECT_EQ(clock_frames(clock, kStart + 21s), 3000u);
  clock_play(clock, kStart + 21s);  // playing again does not re-anchor
  EXPECT_EQ(clock_frames(clock, kStart + 22s), 4000u);
}

TEST(StreamClock, SeekKeepsThePlayingState) {
  StreamClock stopped{.rate = 1000, .length_frames = 10'000};
  clock_seek(stopped, 4000, kStart);
  EXPECT_FALSE(stopped.playing);
  EXPECT_EQ(clock_frames(stopped, kStart + 5s), 4000u);

  StreamClock playing = playing_clock(1000, 10'000);
  clock_seek(playing, 4000, kStart + 1s);
  EXPECT_TRUE(playing.playing);
  EXPECT_EQ(clock_frames(playing, kStart + 2s), 5000u);
}

TEST(StreamClock, EndOfStreamClampsAndStops) {
  StreamClock clock = playing_clock(1000, 3000);
  EXPECT_EQ(clock_frames(clock, kStart + 2999ms), 2999u);
  EXPECT_TRUE(clock_update_playing(clock, kStart + 2999ms));
  // The count is clamped to length_frames even before clock_update_playing has seen the end and
  // stopped the clock.
  EXPECT_EQ(clock_frames(clock, kStart + 7s), 3000u);
  EXPECT_FALSE(clock_update_playing(clock, kStart + 3s));
  EXPECT_EQ(clock_frames(clock, kStart + 60s), 3000u);
}

TEST(StreamClock, SeekAfterTheEndHasPassedDoesNotRevive) {
  // Nobody looked at the clock while the end went by.
  StreamClock clock = playing_clock(1000, 3000);
  clock_seek(clock, 1000, kStart + 10s);
  EXPECT_FALSE(clock.playing);
  EXPECT_EQ(clock_frames(clock, kStart + 11s), 1000u);
}

TEST(StreamClock, PlayAtTheEndStopsAtOnce) {
  StreamClock clock = playing_clock(1000, 3000);
  clock_stop(clock, kStart + 4s);
  // The clock stands at 3000, its length, so playing again ends at the first update.
  clock_play(clock, kStart + 5s);
  EXPECT_FALSE(clock_update_playing(clock, kStart + 5s));
  EXPECT_EQ(clock_frames(clock, kStart + 6s), 3000u);
}

TEST(StreamClock, ClockThatSeemsToGoBackwardsHoldsTheAnchor) {
  const StreamClock clock = playing_clock(1000, 3000);
  // A time before the anchor reads as no elapsed frames rather than wrapping around.
  EXPECT_EQ(clock_frames(clock, kStart - 1s), 0u);
}

}  // namespace
