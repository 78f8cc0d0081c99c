/*
 * Resolves each name in a table under folder/inside: accepted names must map to
 * folder/inside/name, and refused ones must carry exactly the given reason.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/confined_path.hpp"

TEST(ConfinedPath, KeepsPathsInsideTheirFolder) {
  const auto folder = std::filesystem::temp_directory_path() / "tessary_confined_path_test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "inside");
  std::filesystem::create_directories(folder / "outside");
  // "out" is a link that leaves the folder, while "self" points back into it, so only link targets
  // outside the folder are refused.
  std::filesystem::create_directory_symlink(folder / "outside", folder / "inside" / "out");
  std::filesystem::create_directory_symlink(folder / "inside", folder / "inside" / "self");

  struct Case {
    std::string name;
    const char* reason;  // nullptr: accepted
  };
  const Case cases[] = {
      {"a.glsl", nullptr},
      {"sub/./a.glsl", nullptr},
      {"self/a.glsl", nullptr},
      {"", "the path is empty"},
      {"/etc/passwd", "absolute paths are not read"},
      {"\\share\\a", "absolute paths are not read"},
      {"../a", "\"..\" would leave the folder"},
      {"sub\\..\\..\\a", "\"..\" would leave the folder"},
      {"sub/..", "\"..\" would leave the folder"},
      {std::string("a\0b", 3), "the path holds a NUL character"},
      {"out/a.glsl", "the path leaves the folder through a link"},
  };
  for (const Case& c : cases) {
    // Tags any failure with the name, which separates cases that share a reason.
    SCOPED_TRACE(c.name);
    auto path = confined_path(folder / "inside", c.name);
    if (c.reason == nullptr) {
      ASSERT_TRUE(path.ok()) << path.error().message;
      EXPECT_EQ(*path, folder / "inside" / c.name);
    } else {
      ASSERT_FALSE(path.ok());
      EXPECT_EQ(path.error().message, c.reason);
    }
  }
}
