#include "audio_device/track_path.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(TrackPath, Utf8Validity) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"music/track.ogg", true},
      {"m\xC3\xBCsik/\xE6\x9B\xB2.mp3", true},       // two- and three-byte forms
      {"\xF0\x9F\x8E\xB5.ogg", true},                // four-byte form
      {"\xF4\x8F\xBF\xBF", true},                    // the last code point
      {"track\xFF.ogg", false},                      // a byte that never occurs
      {"\x80", false},                               // continuation without a lead
      {"\xC3", false},                               // cut short at the end
      {"\xE6\x9B", false},
      {"\xE6\x9B.ogg", false},                       // cut short before more text
      {"\xC0\xAF", false},                           // overlong '/'
      {"\xE0\x80\xAF", false},
      {"\xED\xA0\x80", false},                       // UTF-16 surrogate
      {"\xF4\x90\x80\x80", false},                   // past the last code point
      {"\xF8\x88\x80\x80\x80", false},               // five-byte form
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(TrackPath, TextIsThePathBytes) {
  EXPECT_EQ(track_path_text("demo/m\xC3\xBCsik.ogg"), "demo/m\xC3\xBCsik.ogg");
  EXPECT_EQ(track_path_text("demo/\xFF.ogg"), std::nullopt);
}

TEST(TrackPathDeathTest, NulByteStopsWithItsPositionAndTheBytes) {
  const std::filesystem::path path("ab\0c"s);
  EXPECT_EXIT((void)track_path_text(path), testing::ExitedWithCode(EXIT_FAILURE),
              "NUL byte at position 2: \\[97, 98, 0, 99\\]");
}

}  // namespace
