#include "common/siphash.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(SipHash13, KnownValues) {
  struct Case {
    std::string_view text;
    uint64_t hash;
  };
  for (const Case& c : {Case{"", 0xd1fba762150c532cull}, Case{"shaders/Simple.vert", 0x5b0ec37607d47ac7ull}}) {
    EXPECT_EQ(siphash13(c.text), c.hash) << c.text;
  }
}

TEST(SipHash13, EveryTailLengthDiffers) {
  // Lengths 0..16 cover every tail size and both the empty and the full final word.
  std::string text;
  uint64_t previous = siphash13(text);
  for (int i = 0; i < 16; ++i) {
    text.push_back('a');
    const uint64_t hash = siphash13(text);
    EXPECT_NE(hash, previous) << i;
    previous = hash;
  }
}
