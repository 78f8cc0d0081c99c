/*
 * Checks that chain prints one cause indented and numbers two or more from 0, and that Result
 * holds either a value or an Error.
 */
#include "common/result.hpp"

#include <gtest/gtest.h>

TEST(Error, ChainPrintsCausesInOrder) {
  EXPECT_EQ(Error("Channel not found").chain(), "Channel not found");
  EXPECT_EQ(Error("outer", Error("inner")).chain(), "outer\n\nCaused by:\n    inner");
  EXPECT_EQ(Error("a", Error("b", Error("c"))).chain(), "a\n\nCaused by:\n    0: b\n    1: c");
}

TEST(Result, HoldsValueOrError) {
  Result<int> good = 3;
  Result<int> bad = Error("nope");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 3);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "nope");
  // A default Result<void> counts as ok.
  Result<void> fine;
  Result<void> failed = Error("x");
  EXPECT_TRUE(fine.ok());
  EXPECT_EQ(failed.error().message, "x");
}
