/*
 * Tests `swap_track`, which opens a new track through an opener the caller passes in. When a track
 * is already current, `swap_track` carries its position and playing state over to the new track
 * and then releases the old one. FakeTrack writes each call to a log it shares with the fixture,
 * so the tests check both the resulting track and the exact order of calls. A failed open is
 * reported on stderr and leaves the current track as it was.
 */
#include "main/track_swap.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

// A track that writes every call made on it to a shared log.
struct FakeTrack {
  std::string name;
  std::shared_ptr<std::vector<std::string>> log;
  // at holds either a position or an AudioError, which lets a test make position() fail.
  AudioResult<nanoseconds> at = nanoseconds{0};
  bool playing = false;

  AudioResult<nanoseconds> position() const {
    log->push_back(name + " position");
    return at;
  }
  // The log shows the target in whole seconds, truncated by duration_cast.
  AudioResult<void> seek(nanoseconds target) {
    log->push_back(name + " seek " + std::to_string(std::chrono::duration_cast<seconds>(target).count()));
    at = target;
    return {};
  }
  AudioResult<void> play() {
    log->push_back(name + " play");
    playing = true;
    return {};
  }
  // is_playing writes nothing to the log, so the expected logs never show it.
  bool is_playing() const { return playing; }
  void release() { log->push_back(name + " release"); }
};

class TrackSwapTest : public ::testing::Test {
 protected:
  FakeTrack track(const std::string& name, nanoseconds at, bool playing) {
    // Every fake gets the same log pointer, so calls on copies, including the track the opener
    // returns, all land in one list.
    return FakeTrack{name, log_, at, playing};
  }
  // Opens "new" stopped at its start, as the audio layer does.
  auto opener() {
    // The opener logs before it makes the track, so a successful swap's log always starts with the
    // open line.
    return [this](const std::filesystem::path& path) -> AudioResult<FakeTrack> {
      log_->push_back("open " + path.string());
      return track("new", nanoseconds{0}, false);
    };
  }
  std::shared_ptr<std::vector<std::string>> log_ = std::make_shared<std::vector<std::string>>();
};

TEST_F(TrackSwapTest, NewTrackTakesOverPositionAndPlayingThenTheOldOneIsReleased) {
  std::optional<FakeTrack> current = track("old", seconds(42), true);
  swap_track(current, "b.ogg", opener());
  ASSERT_TRUE(current);
  EXPECT_EQ(current->name, "new");
  EXPECT_TRUE(current->playing);
  EXPECT_EQ(*current->at, seconds(42));
  // The old track is asked for its position only after the new one has opened; the new one is
  // sought and played, and the old one is released last.
  const std::vector<std::string> expected = {"open b.ogg", "old position", "new seek 42", "new play",
                                             "old release"};
  EXPECT_EQ(*log_, expected);
}

TEST_F(TrackSwapTest, StoppedOldTrackGivesAStoppedNewTrackAtItsPosition) {
  std::optional<FakeTrack> current = track("old", seconds(7), false);
  swap_track(current, "b.mp3", opener());
  ASSERT_TRUE(current);
  EXPECT_EQ(current->name, "new");
  EXPECT_FALSE(current->playing);
  EXPECT_EQ(*current->at, seconds(7));
  // A stopped old track leads to no play call, and the release is still the last entry.
  EXPECT_EQ(log_->back(), "old release");
}

TEST_F(TrackSwapTest, UnreadablePositionStartsTheNewTrackAtZero) {
  std::optional<FakeTrack> current = track("old", seconds(7), true);
  // With the position unreadable, the new track is sought to 0 and still played, because the old
  // one was playing.
  current->at = AudioError{5};
  swap_track(current, "b.ogg", opener());
  const std::vector<std::string> expected = {"open b.ogg", "old position", "new seek 0", "new play", "old release"};
  EXPECT_EQ(*log_, expected);
}

TEST_F(TrackSwapTest, FirstTrackIsKeptAsOpenedStoppedAtItsStart) {
  std::optional<FakeTrack> current;
  swap_track(current, "a.ogg", opener());
  ASSERT_TRUE(current);
  EXPECT_EQ(current->name, "new");
  EXPECT_FALSE(current->playing);
  // With no old track there is no position, seek or play call, so the new track stays stopped at
  // its start as opened.
  EXPECT_EQ(*log_, std::vector<std::string>{"open a.ogg"});
}

TEST_F(TrackSwapTest, FailedOpenIsReportedWithoutALineEndAndChangesNothing) {
  std::optional<FakeTrack> current = track("old", seconds(3), true);
  auto failing = [this](const std::filesystem::path&) -> AudioResult<FakeTrack> {
    log_->push_back("open");
    return AudioError{2};
  };
  ::testing::internal::CaptureStderr();
  // The invalid byte \xff comes out as the UTF-8 replacement character EF BF BD, and the message
  // ends with the error code in parentheses and no newline.
  swap_track(current, "music/missing \xff.ogg", failing);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Failed to load audio track: music/missing \xEF\xBF\xBD.ogg (BASS Error Code: 2)");
  ASSERT_TRUE(current);
  EXPECT_EQ(current->name, "old");
  EXPECT_TRUE(current->playing);
  EXPECT_EQ(*log_, std::vector<std::string>{"open"});  // nothing asked of or done to the old track

  // A failed open with no current track leaves it empty; stderr is captured only to keep the test
  // output quiet.
  std::optional<FakeTrack> none;
  ::testing::internal::CaptureStderr();
  swap_track(none, "x.ogg", failing);
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(none);
}

}  // namespace
