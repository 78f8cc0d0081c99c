/*
 * Checks f32_seconds on chrono durations, and that demo_over holds only past 100 seconds, not at
 * exactly 100.
 */
#include "scene/music_time.hpp"

#include <gtest/gtest.h>

namespace {

TEST(MusicTime, MusicTimeEndsTheDemoOnlyPastOneHundredSeconds) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  EXPECT_EQ(f32_seconds(seconds(100)), 100.0f);
  EXPECT_FALSE(demo_over(f32_seconds(seconds(100))));
  EXPECT_TRUE(demo_over(f32_seconds(seconds(100) + milliseconds(1))));
  EXPECT_FALSE(demo_over(0.0f));
  EXPECT_FLOAT_EQ(f32_seconds(std::chrono::nanoseconds(61'500'000'000)), 61.5f);
}

}  // namespace
