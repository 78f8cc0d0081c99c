/*
 * Table tests for the UTF-8 helpers: checking validity, making a lossy copy with replacement
 * characters (EF BF BD), appending encoded code points, and cutting excerpts at code point
 * boundaries. The lossy cases show two rules. Each byte of an overlong form, a surrogate or a code
 * point past U+10FFFF becomes its own replacement. A valid lead cut short by the end or by a
 * non-continuation byte becomes a single one, as in "cut \xE2\x82" giving "cut " plus one
 * replacement.
 */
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
    // PrintToString shows the raw bytes escaped when a case fails.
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

TEST(Utf8, AppendsCodePoints) {
  struct Case {
    char32_t code;
    std::string_view bytes;
  };
  // The first case passes an explicit length of 1, so the NUL byte is part of the view and code
  // point 0 must append exactly one zero byte.
  const Case cases[] = {
      {0, std::string_view("\0", 1)}, {U'A', "A"},  {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},            {0xE9, "\xC3\xA9"}, {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},       {0x20AC, "\xE2\x82\xAC"}, {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"}, {0x1F3B5, "\xF0\x9F\x8E\xB5"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    // Starting from "x" checks that the bytes are appended after the existing text rather than
    // replacing it.
    std::string text = "x";
    append_utf8(text, c.code);
    EXPECT_EQ(text, "x" + std::string(c.bytes)) << static_cast<uint32_t>(c.code);
  }
}

TEST(Utf8, ExcerptsCutBetweenCodePoints) {
  struct Case {
    std::string_view text;
    size_t max_chars;
    std::string_view excerpt;
  };
  // max_chars counts code points, not bytes, and "..." is added only when something was cut; "x"
  // plus a four-byte character plus "y" with a limit of 1 keeps just "x".
  const Case cases[] = {
      {"abc", 3, "abc"},
      {"abcd", 3, "abc..."},
      {"", 0, ""},
      {"a", 0, "..."},
      // Two-, three- and four-byte characters are kept whole or left out whole.
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", 2, "\xC3\xA9\xE2\x82\xAC..."},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", 3, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5"},
      {"x\xF0\x9F\x8E\xB5y", 1, "x..."},
  };
  for (const Case& c : cases) {
    const std::string excerpt = utf8_excerpt(c.text, c.max_chars);
    EXPECT_EQ(excerpt, c.excerpt) << c.text << " to " << c.max_chars;
    // An excerpt must never split a multi-byte sequence, so every result must itself be valid
    // UTF-8.
    EXPECT_TRUE(is_valid_utf8(excerpt)) << c.text;
  }
}
