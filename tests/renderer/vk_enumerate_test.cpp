/*
 * Checks vk_enumerate, which runs a Vulkan-style count-then-fill list query, against a fake list
 * that can change between calls, covering growth, shrinking, an empty list and a failing fill.
 */
#include "renderer/vk_enumerate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A list query whose list can change between the count call and the fill
// call, as a driver's can: each call first applies the next planned size.
struct ChangingList {
  std::vector<std::vector<int>> sizes_per_call;
  VkResult fill_error = VK_SUCCESS;
  size_t calls = 0;
  std::vector<int> items;
};

// Applies the next planned list, if one remains, before answering; once the plan runs out, the
// last list stays. A fill shorter than the list reports VK_INCOMPLETE with the written count.
VkResult query(ChangingList* list, uint32_t* count, int* items) {
  if (list->calls < list->sizes_per_call.size()) list->items = list->sizes_per_call[list->calls];
  ++list->calls;
  if (!items) {
    *count = static_cast<uint32_t>(list->items.size());
    return VK_SUCCESS;
  }
  if (list->fill_error != VK_SUCCESS) return list->fill_error;
  const uint32_t written = std::min<uint32_t>(*count, static_cast<uint32_t>(list->items.size()));
  std::copy_n(list->items.begin(), written, items);
  *count = written;
  return written < list->items.size() ? VK_INCOMPLETE : VK_SUCCESS;
}

TEST(VkEnumerate, AsksAgainWhenTheListGrewAndKeepsWhatAShrunkListWrote) {
  struct Case {
    const char* label;
    std::vector<std::vector<int>> sizes_per_call;
    std::vector<int> expected;
    size_t calls;
  };
  // For "grew once", the count call gives 2, the fill sees 3 items and writes 2 with
  // VK_INCOMPLETE, the count call gives 3, and the last fill succeeds: four calls.
  const Case cases[] = {
      {"steady", {{1, 2}}, {1, 2}, 2},
      {"grew once", {{1, 2}, {1, 2, 3}, {1, 2, 3}}, {1, 2, 3}, 4},
      {"grew twice", {{1}, {1, 2}, {1, 2}, {1, 2, 3}}, {1, 2, 3}, 6},
      {"shrank", {{1, 2, 3}, {4}}, {4}, 2},
      {"empty", {{}}, {}, 2},
  };
  for (const Case& c : cases) {
    ChangingList list;
    list.sizes_per_call = c.sizes_per_call;
    auto items = vk_enumerate<int>(query, &list);
    ASSERT_TRUE(items) << c.label << ": " << items.error().chain();
    EXPECT_EQ(*items, c.expected) << c.label;
    EXPECT_EQ(list.calls, c.calls) << c.label;
  }
}

TEST(VkEnumerate, AFailedCallIsTheErrorOfItsCode) {
  ChangingList list;
  list.sizes_per_call = {{1, 2}};
  // The count call still succeeds; only the fill returns this code, whose name becomes the error
  // message.
  list.fill_error = VK_ERROR_OUT_OF_HOST_MEMORY;
  auto items = vk_enumerate<int>(query, &list);
  ASSERT_FALSE(items);
  EXPECT_EQ(items.error().message, "VK_ERROR_OUT_OF_HOST_MEMORY");
}

}  // namespace
