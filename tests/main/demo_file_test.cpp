/*
 * Tests read_demo_file and window_title. The reader returns a file's bytes only when they are
 * valid UTF-8 and at most 16 MiB; otherwise it returns an error chain naming the file and the
 * cause. Directories and pipes must fail without blocking. window_title joins name, group and
 * party as "name - group (party)" and cuts each long part at a character boundary.
 */
#include "main/demo_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "../common/unwritten_fifo.hpp"

namespace {

// Each case overwrites the same temporary file, so earlier contents never leak into a later case.
std::filesystem::path write_file(const std::string& name, const std::string& bytes) {
  const auto path = std::filesystem::temp_directory_path() / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

}  // namespace

TEST(ReadDemoFile, AcceptsOnlyUtf8) {
  struct Case {
    const char* bytes;
    bool ok;
  };
  // A truncated sequence, an overlong encoding and an encoded surrogate are each refused. The
  // UTF-8 message sits on the cause, not on the top error.
  const Case cases[] = {
      {"[demo]\nname = \"Intro\"\n", true},
      {"name = \"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5\"", true},
      {"bad \xFF byte", false},
      {"cut \xE2\x82", false},
      {"overlong \xC0\xAF", false},
      {"surrogate \xED\xA0\x80", false},
  };
  for (const Case& c : cases) {
    const auto path = write_file("tessary_demo_file_test.toml", c.bytes);
    auto text = read_demo_file(path);
    EXPECT_EQ(text.ok(), c.ok) << c.bytes;
    if (text.ok()) EXPECT_EQ(*text, c.bytes);
    else EXPECT_EQ(text.error().cause->message, "stream did not contain valid UTF-8");
  }
}

TEST(ReadDemoFile, MissingFileNamesTheFileAndTheCause) {
  auto text = read_demo_file("/nonexistent/demo.toml");
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().chain(), "Failed to read /nonexistent/demo.toml\n\nCaused by:\n    No such file or directory");
}

TEST(ReadDemoFile, ReadsLargeAndEmptyFilesWhole) {
  const std::string large(100000, 'x');
  for (const std::string& bytes : {std::string(), large}) {
    auto text = read_demo_file(write_file("tessary_demo_file_test.toml", bytes));
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, bytes);
  }
}

// Sparse files of zero bytes, which are valid UTF-8: the limit is the size.
TEST(ReadDemoFile, FilesAbove16MiBAreRefused) {
  const auto path = write_file("tessary_demo_file_test_sized.toml", "");
  struct Case {
    off_t size;
    bool ok;
  };
  // 16 << 20 is 16777216 bytes and is read whole; one more byte, or 1 << 40, is refused by size
  // alone.
  const Case cases[] = {{off_t{16} << 20, true}, {(off_t{16} << 20) + 1, false}, {off_t{1} << 40, false}};
  for (const Case& c : cases) {
    // truncate grows the file with zero bytes, so its contents stay valid UTF-8 at every size.
    ASSERT_EQ(::truncate(path.c_str(), c.size), 0);
    auto text = read_demo_file(path);
    ASSERT_EQ(text.ok(), c.ok) << c.size;
    if (c.ok) EXPECT_EQ(text->size(), static_cast<size_t>(c.size));
    else EXPECT_EQ(text.error().chain(), "Failed to read " + path.string() + "\n\nCaused by:\n    the file is larger than 16 MiB");
  }
  std::filesystem::remove(path);
}

TEST(ReadDemoFile, AFileThatCannotBeReadIsAnError) {
  const auto folder = std::filesystem::temp_directory_path() / "tessary_demo_file_test_folder.toml";
  std::filesystem::create_directories(folder);
  const UnwrittenFifo pipe(std::filesystem::temp_directory_path() / "tessary_demo_file_test_pipe.toml");
  struct Case {
    std::filesystem::path path;
    const char* cause;
  };
  const Case cases[] = {
      {folder, "Is a directory"},
      {pipe.path, "Not a regular file"},
  };
  for (const Case& c : cases) {
    // Starts as an error so that the lambda can assign into an existing Result.
    Result<std::string> text = Error("not run");
    // The read must return rather than wait on a pipe that nobody writes.
    EXPECT_TRUE(pipe.returns_without_waiting([&] { text = read_demo_file(c.path); })) << c.path;
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().chain(), "Failed to read " + c.path.string() + "\n\nCaused by:\n    " + c.cause);
  }
  std::filesystem::remove(folder);
}

TEST(WindowTitle, NameGroupParty) {
  Demo demo;
  demo.name = "Intro";
  demo.group = "Crew";
  demo.party = "Party";
  EXPECT_EQ(window_title(demo), "Intro - Crew (Party)");
}

// A title of megabytes ends the program with an X error.
TEST(WindowTitle, LongTextsAreCutWhole) {
  const std::string e100 = [] {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "\xC3\xA9";
    return text;
  }();
  Demo demo;
  // The name is cut to its first 100 characters plus "...", and the group of exactly 100 stays
  // whole. The party is 100 two-byte characters plus one four-byte character, 101 in all, so it
  // keeps the 100 two-byte characters and adds "...".
  demo.name = std::string(100'000'000, 'n');
  demo.group = std::string(100, 'g');
  demo.party = e100 + "\xF0\x9F\x8E\xB5";
  EXPECT_EQ(window_title(demo), std::string(100, 'n') + "... - " + std::string(100, 'g') + " (" + e100 + "...)");
}
