#include "timeline/toml_found_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(PlainDecimal, ShortestRoundTripWithoutExponent) {
  struct Case {
    double value;
    std::string_view text;
  };
  // The cases cover signed zero, values that would otherwise print in exponent form (1e-7, 1e40,
  // 1.2345e21), a value that needs 17 significant digits, and the non-finite values.
  const Case cases[] = {
      {1.0, "1"},
      {2.0, "2"},
      {-2.0, "-2"},
      {0.0, "0"},
      {-0.0, "-0"},
      {0.1, "0.1"},
      {1.5, "1.5"},
      {123.456, "123.456"},
      {1e-7, "0.0000001"},
      {1e40, "10000000000000000000000000000000000000000"},
      {1.2345e21, "1234500000000000000000"},
      {0.30000000000000004, "0.30000000000000004"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(plain_decimal(c.value), c.text) << c.value;
}

TEST(FoundText, NamesEachKindOfValue) {
  const toml::table table = toml::parse(R"(
string = "say \"hi\" \\ now"
control = "tab\there\u0001\u007f\u0085"
literal = 'C:\path'
integer = -42
float = 1.0
boolean = false
array = [1]
tables = [ { a = 1 } ]
inline = { a = 1 }
date = 1979-05-27
time = 07:32:00
datetime = 1979-05-27T07:32:00Z
[table]
)");
  struct Case {
    std::string_view key;
    std::string_view text;
  };
  // Date, time and datetime values are all expected as "map", the same as tables. A literal string
  // is re-quoted with its backslash escaped.
  const Case cases[] = {
      {"string", R"(string "say \"hi\" \\ now")"},
      {"control", R"(string "tab\there\u{1}\u{7f}\u{85}")"},
      {"literal", R"(string "C:\\path")"},
      {"integer", "integer `-42`"},
      {"float", "floating point `1`"},
      {"boolean", "boolean `false`"},
      {"array", "sequence"},
      {"tables", "sequence"},
      {"inline", "map"},
      {"table", "map"},
      {"date", "map"},
      {"time", "map"},
      {"datetime", "map"},
  };
  for (const Case& c : cases) {
    const toml::node* node = table.get(c.key);
    ASSERT_NE(node, nullptr) << c.key;
    EXPECT_EQ(found_text(*node), c.text) << c.key;
  }
}

TEST(FoundText, QuotesAtMost200CharactersOfAString) {
  struct Case {
    std::string text;
    std::string found;
  };
  // The limit counts characters of the source string, not of the escaped output. In the third
  // case, 199 x's plus the quote make 200 characters, so "yz" is cut, the quote still appears as
  // \" and "..." follows.
  const Case cases[] = {
      {std::string(200, 'x'), "string \"" + std::string(200, 'x') + "\""},
      {std::string(1000000, 'x'), "string \"" + std::string(200, 'x') + "...\""},
      {std::string(199, 'x') + "\"yz", "string \"" + std::string(199, 'x') + "\\\"...\""},
  };
  for (const Case& c : cases) {
    // A standalone toml::value, not taken from a parsed table, is enough for found_text.
    const toml::value<std::string> node(c.text);
    EXPECT_EQ(found_text(node), c.found) << c.text.size();
  }
}
