/*
 * Checks that resize_needed asks for a resize only when both new dimensions are non-zero and the
 * pair differs from the current 800x600 extent; the swapped 600x800 counts as a change.
 */
#include "renderer/renderer.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ResizeNeeded, OnlyANonZeroSizeOtherThanTheCurrentExtent) {
  struct Case {
    uint32_t width, height;
    bool needed;
  };
  const VkExtent2D current{800, 600};
  for (const Case c : {Case{800, 600, false}, Case{0, 600, false}, Case{800, 0, false}, Case{0, 0, false},
                       Case{800, 500, true}, Case{1024, 600, true}, Case{600, 800, true}}) {
    EXPECT_EQ(resize_needed(current, c.width, c.height), c.needed) << c.width << "x" << c.height;
  }
}

}  // namespace
