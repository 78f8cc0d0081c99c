#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "common/file_read.hpp"
#include "unwritten_fifo.hpp"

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
  const UnwrittenFifo pipe(folder / "pipe");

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
    Result<std::vector<uint8_t>, FileReadError> bytes = FileReadError{};
    EXPECT_TRUE(pipe.returns_without_waiting([&] { bytes = read_whole_file(folder / c.name, c.max_size); }));
    if (c.error != 0) {
      ASSERT_FALSE(bytes.ok());
      EXPECT_EQ(bytes.error().code, c.error);
      EXPECT_EQ(bytes.error().text(), c.error == EINVAL ? "Not a regular file" : std::strerror(c.error));
    } else {
      ASSERT_TRUE(bytes.ok()) << bytes.error().text();
      EXPECT_EQ(std::string(bytes->begin(), bytes->end()), c.content);
    }
  }
}

// Every reader opens its files here: what is refused, and that the size
// limit is tested against the file's size before anything is read.
TEST(OpenRegularFile, KeepsOnlyRegularFilesWithinTheLimit) {
  const auto folder = fresh_folder();
  std::ofstream(folder / "three") << "abc";
  const UnwrittenFifo pipe(folder / "pipe");
  // A sparse terabyte: reading it would take all memory and a long time.
  std::ofstream(folder / "huge");
  ASSERT_EQ(::truncate((folder / "huge").c_str(), off_t{1} << 40), 0);

  struct Case {
    const char* name;
    uint64_t max_size;
    int error;  // 0: opened
    uint64_t size;
  };
  const Case cases[] = {
      {"three", UINT64_MAX, 0, 3},
      {"three", 3, 0, 3},
      {"three", 2, EFBIG, 0},
      {"huge", UINT64_MAX, 0, uint64_t{1} << 40},
      {"huge", (uint64_t{1} << 40) - 1, EFBIG, 0},
      {"missing", UINT64_MAX, ENOENT, 0},
      {".", UINT64_MAX, EISDIR, 0},
      {"pipe", UINT64_MAX, EINVAL, 0},
      {"/dev/null", UINT64_MAX, EINVAL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " up to " + std::to_string(c.max_size));
    Result<OpenedFile, FileReadError> opened = FileReadError{};
    EXPECT_TRUE(pipe.returns_without_waiting([&] { opened = open_regular_file(folder / c.name, c.max_size); }));
    if (c.error != 0) {
      ASSERT_FALSE(opened.ok());
      EXPECT_EQ(opened.error().code, c.error);
      continue;
    }
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    EXPECT_EQ(opened->size, c.size);
    char first = 0;
    EXPECT_EQ(::read(opened->fd, &first, 1), 1);
    EXPECT_EQ(::close(opened->fd), 0);
  }
  const auto huge = read_whole_file(folder / "huge", (size_t{1} << 40) - 1);
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error().code, EFBIG);
}

// Large files are read into bytes that were never zeroed first: the same
// content as the plain vector, in a block aligned for the readers' in-place
// views, also when the file states no size and the buffer has to grow.
TEST(ReadWholeFile, UnzeroedBytesHoldTheSameContent) {
  const auto folder = fresh_folder();
  for (size_t size : {size_t{0}, size_t{1}, size_t{4096}, size_t{300001}}) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 7 + (i >> 9));
    std::ofstream(folder / "file", std::ios::binary) << content;
    const auto plain = read_whole_file(folder / "file");
    const auto unzeroed = read_whole_file<FileBytes>(folder / "file");
    ASSERT_TRUE(plain.ok() && unzeroed.ok());
    EXPECT_EQ(std::string(unzeroed->begin(), unzeroed->end()), content);
    EXPECT_EQ(std::string(plain->begin(), plain->end()), content);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(unzeroed->data()) % 8, 0u);
  }
  // A kernel file states size 0 and holds many lines.
  const auto grown = read_whole_file<FileBytes>("/proc/self/maps");
  ASSERT_TRUE(grown.ok());
  EXPECT_GT(grown->size(), 1u);
  EXPECT_EQ(grown->back(), '\n');
}
