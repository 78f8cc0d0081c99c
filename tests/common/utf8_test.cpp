#include "common/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(Utf8, ValidityAndLossyText) {
  struct Case {
    std::string_view bytes;
    bool valid;
    std::string_view lossy;
  };
  const Case cases[] = {
      {"", true, ""},
      {"plain", true, "plain"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", true, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
      {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
      {"a\xFF" "b", false, "a\xEF\xBF\xBD" "b"},
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},         // overlong: two broken bytes
      {"\xE0\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut \xE2\x82", false, "cut \xEF\xBF\xBD"},              // one replacement for a cut sequence
      {"\xF0\x9F\x8E" "x", false, "\xEF\xBF\xBD" "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(utf8_lossy(c.bytes), c.lossy) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(Utf8, ValidityOfPathLikeTexts) {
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
