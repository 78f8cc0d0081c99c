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
    const size_t fourth_line = text.find('\n', text.find('\n', text.find('\n') + 1) + 1) + 1;
    EXPECT_EQ(text.substr(fourth_line, text.find('\n', fourth_line) + 1 - fourth_line), c.caret_line) << text;
  }
  EXPECT_TRUE(toml_error_text("\xC3\xA9 = \"\xC3\xA9\"\n", "m", TextSpan{5, 9}, {})
                  .starts_with("TOML parse error at line 1, column 5\n"));
}

TEST(TomlErrorText, DropsTheCarriageReturnOfTheQuotedLine) {
  EXPECT_EQ(toml_error_text("a = 1\r\nb = x\r\n", "m", TextSpan{11, 12}, {}),
            "TOML parse error at line 2, column 5\n"
            "  |\n"
            "2 | b = x\n"
            "  |     ^\n"
            "m\n");
}

TEST(TomlErrorText, WithoutPositionNamesTheKeys) {
  EXPECT_EQ(toml_error_text("", "missing field `demo`", std::nullopt, {}), "missing field `demo`\n");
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
