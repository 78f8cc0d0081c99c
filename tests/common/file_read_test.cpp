#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "common/file_read.hpp"

namespace {

std::filesystem::path fresh_folder() {
  auto folder = std::filesystem::temp_directory_path() / "tessary_file_read_test" /
                testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace

TEST(ReadWholeFile, ReadsRegularFilesAndNamesTheReasonOtherwise) {
  const auto folder = fresh_folder();
  std::ofstream(folder / "three") << "abc";
  std::ofstream(folder / "empty");
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);

  struct Case {
    const char* name;
    size_t max_size;
    int error;  // 0: read
    std::string content;
  };
  const Case cases[] = {
      {"three", SIZE_MAX, 0, "abc"},
      {"three", 3, 0, "abc"},
      {"three", 2, EFBIG, ""},
      {"empty", SIZE_MAX, 0, ""},
      {"missing", SIZE_MAX, ENOENT, ""},
      {".", SIZE_MAX, EISDIR, ""},
      {"pipe", SIZE_MAX, EINVAL, ""},  // refused at once, never waited on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " up to " + std::to_string(c.max_size));
    auto bytes = read_whole_file(folder / c.name, c.max_size);
    if (c.error != 0) {
      ASSERT_FALSE(bytes.ok());
      EXPECT_EQ(bytes.error().code, c.error);
      EXPECT_EQ(bytes.error().text(), std::strerror(c.error));
    } else {
      ASSERT_TRUE(bytes.ok()) << bytes.error().text();
      EXPECT_EQ(std::string(bytes->begin(), bytes->end()), c.content);
    }
  }
}
