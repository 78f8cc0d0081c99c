#include "audio_device/track_path.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(TrackPath, TextIsThePathBytes) {
  EXPECT_EQ(track_path_text("demo/m\xC3\xBCsik.ogg"), "demo/m\xC3\xBCsik.ogg");
  EXPECT_EQ(track_path_text("demo/\xFF.ogg"), std::nullopt);
  // Not being text is found before the NUL, so this is an error, not a stop.
  EXPECT_EQ(track_path_text("demo/\xFF\0.ogg"s), std::nullopt);
}

TEST(TrackPathDeathTest, NulByteStopsWithItsPositionAndTheBytes) {
  const std::filesystem::path path("ab\0c"s);
  EXPECT_EXIT((void)track_path_text(path), testing::ExitedWithCode(EXIT_FAILURE),
              "NUL byte at position 2: \\[97, 98, 0, 99\\]");
}

}  // namespace
