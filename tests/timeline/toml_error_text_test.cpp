/*
 * Checks toml_error_text and byte_offset. toml_error_text formats a parse error as a header with
 * line and column, a quoted source line under a numbered gutter, carets under the item, and the
 * message. byte_offset turns a line and a character column into a byte position. Lines and columns
 * count from 1, columns count characters, and carets count bytes. Long source lines are cut to 200
 * characters around the item and long messages to 400 bytes. Without a position, the key path is
 * printed after the message instead.
 */
#include "timeline/toml_error_text.hpp"

#include <gtest/gtest.h>

TEST(TomlErrorText, FiveLinesWithCaretsUnderTheItem) {
  const std::string_view document = "a = 1\nshots = \"abc\"\n";
  const size_t begin = document.find("\"abc\"");
  EXPECT_EQ(toml_error_text(document, "invalid type", TextSpan{begin, begin + 5}, {"ignored"}),
            "TOML parse error at line 2, column 9\n"
            "  |\n"
            "2 | shots = \"abc\"\n"
            "  |         ^^^^^\n"
            "invalid type\n");
}

TEST(TomlErrorText, GutterGrowsWithTheLineNumber) {
  std::string document;
  for (int i = 0; i < 11; ++i) document += "x\n";
  document += "bad\n";
  const size_t begin = document.find("bad");
  EXPECT_EQ(toml_error_text(document, "m", TextSpan{begin, begin + 3}, {}),
            "TOML parse error at line 12, column 1\n"
            "   |\n"
            "12 | bad\n"
            "   | ^^^\n"
            "m\n");
}

TEST(TomlErrorText, CaretCountLimits) {
  struct Case {
    std::string_view document;
    TextSpan span;
    std::string_view caret_line;
  };
  const Case cases[] = {
      // An empty item still gets one caret.
      {"ab\n", {1, 1}, "  |  ^\n"},
      // An item that runs over several lines is capped at the length of its first line.
      {"x = [1,\n2, 3, 4]\n", {4, 16}, "  |     ^^^^^^^\n"},
      // The end of the document: an empty line, one caret.
      {"x = 1\n", {6, 6}, "  | ^\n"},
      // Carets count bytes; the column counts characters.
      {"\xC3\xA9 = \"\xC3\xA9\"\n", {5, 9}, "  |     ^^^^\n"},
  };
  for (const Case& c : cases) {
    const std::string text = toml_error_text(c.document, "m", c.span, {});
    // Skips three newlines to reach the caret line, the fourth line of the text.
    const size_t fourth_line = text.find('\n', text.find('\n', text.find('\n') + 1) + 1) + 1;
    EXPECT_EQ(text.substr(fourth_line, text.find('\n', fourth_line) + 1 - fourth_line), c.caret_line) << text;
  }
  // é is two bytes, so the quote at byte 5 is the fifth character. The indent counts the four
  // characters before it and the carets count the four bytes of the item.
  EXPECT_TRUE(toml_error_text("\xC3\xA9 = \"\xC3\xA9\"\n", "m", TextSpan{5, 9}, {})
                  .starts_with("TOML parse error at line 1, column 5\n"));
}

TEST(TomlErrorText, DropsTheCarriageReturnOfTheQuotedLine) {
  // Offset 11 is the x after "a = 1\r\n" and "b = ", column 5. The quoted line ends without its
  // \r.
  EXPECT_EQ(toml_error_text("a = 1\r\nb = x\r\n", "m", TextSpan{11, 12}, {}),
            "TOML parse error at line 2, column 5\n"
            "  |\n"
            "2 | b = x\n"
            "  |     ^\n"
            "m\n");
}

TEST(TomlErrorText, WithoutPositionNamesTheKeys) {
  // With no position the header and source lines are left out, and an empty key path adds nothing.
  EXPECT_EQ(toml_error_text("", "missing field `demo`", std::nullopt, {}), "missing field `demo`\n");
  // The key path is joined with dots on a line of its own.
  EXPECT_EQ(toml_error_text("", "missing field `time`", std::nullopt, {"channels", "keys"}),
            "missing field `time`\nin `channels.keys`\n");
}

TEST(TomlErrorText, ByteOffsetOfLineAndCharacterColumn) {
  const std::string_view document = "ab\n\xC3\xA9x\nlast";
  EXPECT_EQ(byte_offset(document, 1, 1), 0u);
  EXPECT_EQ(byte_offset(document, 1, 3), 2u);
  EXPECT_EQ(byte_offset(document, 2, 2), 5u);  // after the two-byte character
  EXPECT_EQ(byte_offset(document, 2, 9), 6u);  // clamped to the end of the line
  EXPECT_EQ(byte_offset(document, 3, 5), document.size());
  EXPECT_EQ(byte_offset(document, 7, 1), document.size());
}

// A stranger's demo.toml may be one line of megabytes: the error shows 200
// characters of it around the item, the carets moved along with the cut.
TEST(TomlErrorText, LongLinesAreShownAroundTheItem) {
  const std::string a200(200, 'a');
  const std::string middle = std::string(500, 'a') + "bad" + std::string(497, 'b');
  // Offset 500 is column 501. The window starts 40 characters before the item and shows 200
  // characters, here 40 a's, the item and 157 b's, between ellipses. The carets sit after 1 + 3 +
  // 40 = 44 spaces.
  EXPECT_EQ(toml_error_text(middle, "m", TextSpan{500, 503}, {}),
            "TOML parse error at line 1, column 501\n"
            "  |\n"
            "1 | ..." + std::string(40, 'a') + "bad" + std::string(157, 'b') + "...\n" +
            "  |" + std::string(44, ' ') + "^^^\n" +
            "m\n");

  struct Case {
    const char* what;
    std::string document;
    TextSpan span;
    std::string quoted;  // the third line after "1 | "
    size_t spaces;       // before the carets on the fourth line
    size_t carets;
  };
  const std::string e = "\xC3\xA9";
  std::string e300;
  for (int i = 0; i < 300; ++i) e300 += e;
  // A window slides back to end at the line's end when the item is near it, and an ellipsis marks
  // only a side that was cut.
  const Case cases[] = {
      {"exactly 200 characters", a200, {10, 13}, a200, 11, 3},
      {"item at the start", a200 + "b", {0, 3}, a200 + "...", 1, 3},
      {"item at the end", std::string(997, 'a') + "end", {997, 1000}, "..." + std::string(197, 'a') + "end", 201, 3},
      {"item past the end of the line", a200 + "b\n", {201, 201}, "..." + std::string(199, 'a') + "b", 204, 1},
      {"item longer than what is shown", std::string(10000, 'a'), {100, 5100},
       "..." + a200 + "...", 44, 160},
      {"two-byte characters", e300, {300, 302}, "..." + e300.substr(200), 54, 2},
  };
  // Spaces are 1 for the gutter, 3 for a leading ellipsis and one per shown character before the
  // item. Carets count the item's shown bytes, so the 5000-character item gets 200 - 40 = 160 and
  // é gets 2.
  for (const Case& c : cases) {
    const std::string text = toml_error_text(c.document, "m", c.span, {});
    const size_t third = text.find('\n', text.find('\n') + 1) + 1;
    const size_t fourth = text.find('\n', third) + 1;
    EXPECT_EQ(text.substr(third, fourth - third), "1 | " + c.quoted + "\n") << c.what;
    EXPECT_EQ(text.substr(fourth, text.find('\n', fourth) + 1 - fourth),
              "  |" + std::string(c.spaces, ' ') + std::string(c.carets, '^') + "\n")
        << c.what;
  }
}

TEST(TomlErrorText, LongMessagesAreCut) {
  const std::string message = "duplicate key `" + std::string(1000, 'k') + "`";
  // The message is cut to its first 400 bytes plus an ellipsis.
  const std::string cut = message.substr(0, 400) + "...\n";
  EXPECT_EQ(toml_error_text("", message, std::nullopt, {}), cut);
  const std::string text = toml_error_text("k = 1\n", message, TextSpan{0, 1}, {});
  // The same cut applies when a position is given, at the end of the text.
  EXPECT_TRUE(text.ends_with("\n" + cut)) << text;
}
