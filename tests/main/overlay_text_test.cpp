#include "main/overlay_text.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

TEST(FormatTimestamp, SplitsMinutesBeforeRoundingTheSeconds) {
  struct Case {
    nanoseconds duration;
    const char* text;
  };
  const Case cases[] = {
      {seconds(0), "0:00.00"},
      {milliseconds(61500), "1:01.50"},
      {seconds(600), "10:00.00"},
      {milliseconds(3725250), "62:05.25"},  // no hours
      {milliseconds(59999), "0:60.00"},
      {milliseconds(5), "0:00.01"},  // the seconds keep their leading zero at width 5
      {nanoseconds::max(), "153722867:16.85"},  // the longest fits the fixed buffer
  };
  for (const Case& c : cases) EXPECT_STREQ(format_timestamp(c.duration).data(), c.text) << c.duration.count();
}

TEST(TrackLabel, ShowsPositionAndLengthAndTheSliderItsSeconds) {
  const nanoseconds position = milliseconds(61500);
  const nanoseconds length = seconds(185);
  EXPECT_STREQ(track_label(position, length).data(), "Track: 1:01.50 [3:05.00]");
  EXPECT_EQ(slider_seconds(position), 61.5f);
  EXPECT_EQ(slider_seconds(length), 185.0f);
  char shown[16];
  std::snprintf(shown, sizeof shown, "%.2f", slider_seconds(position));
  EXPECT_STREQ(shown, "61.50");
  EXPECT_STREQ(kNoTrackLabel, "No Track Loaded");
}

TEST(SliderTarget, TurnsTheSliderValueBackIntoADuration) {
  EXPECT_EQ(slider_target(61.5f), milliseconds(61500));
  EXPECT_EQ(slider_target(185.0f), seconds(185));
  EXPECT_EQ(slider_target(0.0f), nanoseconds(0));
  EXPECT_EQ(slider_target(-1.0f), nanoseconds(0));
  // A slider value is the f32 of the position, so a round trip stays within f32 precision.
  EXPECT_NEAR(static_cast<double>(slider_target(slider_seconds(nanoseconds(12'345'678'901))).count()),
              12'345'678'901.0, 1e3);
}

}  // namespace
