/*
 * Checks parse_f32_text against decimal texts, the words for infinity and NaN, and malformed
 * inputs. Accepted texts must round straight to the nearest float. Overflow must give signed
 * infinity, underflow must give zero, and -0 must keep its sign. Every rejected text must give
 * positive zero, so a bad text and a written zero yield the same value.
 */
#include "timeline/f32_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(ParseF32Text, ReadsDecimalNumbersAndWords) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  struct Case {
    std::string_view text;
    float value;
  };
  const Case cases[] = {
      {"0.5", 0.5f},
      {"+1e-3", 0.001f},
      {"-.5", -0.5f},
      {"5.", 5.0f},
      {"2E2", 200.0f},
      {"1e+2", 100.0f},
      {"007", 7.0f},
      {"0.1", 0.1f},
      {"16777217", 16777216.0f},
      // Rounded once, from the decimal text to the float: going through a double would give 1.0000001.
      {"1.00000005960464477539062500001", 1.00000011920928955078125f},
      {"3.4028235e38", std::numeric_limits<float>::max()},
      {"3.4028236e38", kInfinity},
      {"1e39", kInfinity},
      {"-1e999999999999999999999", -kInfinity},
      {"1e-46", 0.0f},
      {"1.4e-45", std::numeric_limits<float>::denorm_min()},
      {"0e999999", 0.0f},
      {"0.000000000000000000000000000000000000000000000000001e51", 1.0f},
      {"inf", kInfinity},
      {"+Infinity", kInfinity},
      {"-Infinity", -kInfinity},
      {"-INF", -kInfinity},
  };
  // EXPECT_EQ compares exactly, so each expected value must be the float the decimal rounds to;
  // 16777217 lies halfway between two floats and must round to the even one, 16777216.
  for (const Case& c : cases) EXPECT_EQ(parse_f32_text(c.text), c.value) << c.text;
  // -0 compares equal to 0.0f, so its sign bit is checked on its own.
  EXPECT_TRUE(std::signbit(parse_f32_text("-0")));
  // NaN never equals itself, so these texts are checked with isnan instead of in the table.
  for (std::string_view nan : {"nan", "NaN", "-nan", "+NAN"}) EXPECT_TRUE(std::isnan(parse_f32_text(nan))) << nan;
}

TEST(ParseF32Text, AnythingElseIsZero) {
  for (std::string_view text : {"",    " 1", "1 ",      "1,5",       "0x10",   "abc",          ".",
                                "+",   "-",  "e5",      "1e",        "1e+",    "1.2.3",        "--1",
                                "+-1", "1f", "infinit", "infinityy", "nan(1)", "\xEF\xBC\x91", "1\n"}) {
    const float value = parse_f32_text(text);
    EXPECT_EQ(value, 0.0f) << '"' << text << '"';
    // The sign bit is checked as well, so a rejected text with a minus sign, such as "--1", must
    // not come back as -0.
    EXPECT_FALSE(std::signbit(value)) << '"' << text << '"';
  }
}
