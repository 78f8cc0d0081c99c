/*
 * Checks that print_error_line writes its text to stderr byte for byte, followed by exactly one
 * line feed.
 */
#include "common/fatal.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

TEST(PrintErrorLine, WritesEveryByteAndOneLineFeed) {
  // The s literals keep embedded and trailing NULs.
  for (const std::string& text : {"Error: Channel not found"s, ""s, "x = \"a\0b\"\n  |   ^\nmessage"s,
                                  "duplicate key `\0` in document root"s, "ends in NUL\0"s}) {
    testing::internal::CaptureStderr();
    print_error_line(text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), text + "\n") << text;
  }
}
