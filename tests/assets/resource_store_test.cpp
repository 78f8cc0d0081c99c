/*
 * Tests how keys become resource file names and how fetch_resource loads them. The key's bytes are
 * hashed into a lowercase hexadecimal .bin name under res/, which is resolved against the current
 * working directory on every call. The file is read whole into an 8-byte-aligned buffer. Any file
 * that cannot be read as a regular file of acceptable size stops the program with a message naming
 * both the path and the key.
 */
#include "assets/resource_store.hpp"

#include "assets/resource_envelope.hpp"
#include "resource_folder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(ResourceFileName, HashesExactlyTheKeyBytes) {
  struct Case {
    std::string key;
    const char* name;
  };
  // A name is the hash printed as lowercase hex after 0x, with no leading zeros, followed by .bin.
  const Case cases[] = {
      {"shaders/Simple.vert", "0x5b0ec37607d47ac7.bin"},
      {"", "0xd1fba762150c532c.bin"},
      // The top byte of this hash is zero: 14 digits, no padding.
      {"key1189", "0x12de35659d34a1.bin"},
      // A shot-name hash appends 0xFF; a resource name never does.
      {std::string("shaders/Simple.vert\xff", 20), "0x2a19e68060da829.bin"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resource_file_name(c.key), c.name) << c.key;
    EXPECT_EQ(resource_path(c.key), std::string("res/") + c.name) << c.key;
  }
}

TEST(ResourceFileName, KeysAreNotNormalised) {
  EXPECT_NE(resource_file_name("shaders/Simple.vert"), resource_file_name("Shaders/Simple.vert"));
  EXPECT_NE(resource_file_name("shaders/Simple.vert"), resource_file_name("shaders\\Simple.vert"));
  EXPECT_NE(resource_file_name("a b"), resource_file_name("a  b"));
  for (const char* key : {"shaders/Simple.vert", "", "key1189", "scene.gltf:[Mesh 1/2, Prim 1/1]"}) {
    const std::string name = resource_file_name(key);
    // Names contain only lowercase hex digits and a lowercase x, never an uppercase letter or a
    // path separator.
    EXPECT_EQ(name.find_first_of("/ABCDEFX"), std::string::npos) << name;
  }
}

class FetchResource : public InResourceFolder {
 protected:
  // Writes content under dir/res with the same name fetch_resource will look up, so tests can
  // place files without hard-coding hashes.
  static void write(const fs::path& dir, std::string_view key, const std::string& content) {
    std::ofstream(dir / "res" / resource_file_name(key), std::ios::binary) << content;
  }
};

TEST_F(FetchResource, ReturnsTheWholeFileAligned) {
  std::string content(300000, '\0');
  // i * 7 alone would repeat every 256 bytes. Adding i >> 9 shifts the pattern every 512 bytes, so
  // a block read from the wrong offset fails the comparison.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + (i >> 9));
  write(root_, "shaders/Simple.vert", content);
  write(root_, "", "empty key");
  write(root_, "empty file", "");

  const ResourceBytes bytes = fetch_resource("shaders/Simple.vert");
  ASSERT_EQ(bytes.size(), content.size());
  EXPECT_EQ(0, std::memcmp(bytes.data(), content.data(), content.size()));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes.data()) % 8, 0u);

  const ResourceBytes empty_key = fetch_resource("");
  EXPECT_EQ(std::string(empty_key.begin(), empty_key.end()), "empty key");
  EXPECT_TRUE(fetch_resource("empty file").empty());
  // A "/" in the key is part of the hashed name, never a folder.
  EXPECT_FALSE(fs::exists(root_ / "res" / "shaders"));
}

TEST_F(FetchResource, ReadsFromDiskOnEveryCall) {
  write(root_, "k", "first");
  EXPECT_EQ(fetch_resource("k").size(), 5u);
  // The longer rewrite must change the size seen, so nothing is cached between calls.
  write(root_, "k", "second!");
  EXPECT_EQ(fetch_resource("k").size(), 7u);
}

TEST_F(FetchResource, ResolvesAgainstTheCurrentWorkingDirectory) {
  fs::create_directories(root_ / "other" / "res");
  write(root_, "k", "outer");
  write(root_ / "other", "k", "inner");
  const ResourceBytes outer = fetch_resource("k");
  // The same key in a different working directory gives a different file, because res/ is a
  // relative path.
  fs::current_path(root_ / "other");
  const ResourceBytes inner = fetch_resource("k");
  EXPECT_EQ(std::string(outer.begin(), outer.end()), "outer");
  EXPECT_EQ(std::string(inner.begin(), inner.end()), "inner");
}

TEST_F(FetchResource, UnreadableFilesStopTheProgram) {
  EXPECT_DEATH(fetch_resource("missing"),
               "^failed to load resource res/0x[0-9a-f]+\\.bin \\(key \"missing\"\\): No such file or directory");
  fs::create_directory(root_ / "res" / resource_file_name("folder"));
  EXPECT_DEATH(fetch_resource("folder"), "^failed to load resource .*: Is a directory");
  // Nobody writes to the FIFO: an open that waited for a writer would run into the alarm.
  ASSERT_EQ(::mkfifo((root_ / "res" / resource_file_name("pipe")).c_str(), 0600), 0);
  // EXPECT_DEATH runs this block in a child process, so the alarm can only end that child. If the
  // child ends by the alarm, the expected message is never printed.
  EXPECT_DEATH(
      {
        ::alarm(5);
        fetch_resource("pipe");
      },
      "^failed to load resource .* \\(key \"pipe\"\\): Not a regular file");
  // Sparse files: refused from their size alone, before any memory is taken.
  for (const off_t size : {static_cast<off_t>(kMaxResourceFileSize) + 1, off_t{1} << 40}) {
    // 4294967551 is 0xFFFFFFFF payload bytes plus the 256-byte header. One byte more, or a 1 TiB
    // sparse file, is refused.
    const fs::path file = root_ / "res" / resource_file_name("huge");
    std::ofstream{file};
    ASSERT_EQ(::truncate(file.c_str(), size), 0);
    EXPECT_DEATH(fetch_resource("huge"),
                 "^failed to load resource res/0x[0-9a-f]+\\.bin \\(key \"huge\"\\): the file is larger than "
                 "4294967551 bytes, more than any resource can hold");
  }
  // With res/ itself gone, the failure is still reported as a missing file at the hashed path.
  fs::remove_all(root_ / "res");
  EXPECT_DEATH(fetch_resource("shaders/Simple.vert"),
               "^failed to load resource res/0x5b0ec37607d47ac7\\.bin .*No such file or directory");
}
