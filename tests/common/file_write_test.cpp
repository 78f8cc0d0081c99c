#include "common/file_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/file_read.hpp"

namespace fs = std::filesystem;

class FileWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps concurrent test processes apart, and remove_all clears
    // anything left by an earlier run with the same id.
    folder_ = fs::temp_directory_path() / ("file_write_test_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // Every failure case must leave exactly this content behind.
    std::ofstream(folder_ / "kept.bin") << "old content";
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_)) found.push_back(entry.path().filename().string());
    // Sorting makes the comparison with expected lists independent of directory order.
    std::sort(found.begin(), found.end());
    return found;
  }

  std::string content(const std::string& name) const {
    auto bytes = read_whole_file(folder_ / name);
    // A failed read becomes a text that no expectation matches, so the test fails instead of
    // stopping.
    return bytes.ok() ? std::string(bytes->begin(), bytes->end()) : "(unreadable)";
  }

  fs::path folder_;
};

namespace {

// A file size limit makes every write past it fail with EFBIG, as a full disk
// fails with ENOSPC; the signal the limit raises is ignored meanwhile.
struct FileSizeLimit {
  rlimit old{};
  void (*old_handler)(int);
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old);
    // The default action of SIGXFSZ ends the process; ignoring it lets the oversized write return
    // EFBIG instead.
    old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    // Only the soft limit is lowered, so the destructor can raise it back to the saved value.
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
  }
};

// 10000 bytes is well past the 4096-byte limit below, so that write fails partway through.
const std::vector<uint8_t> kNewContent(10000, 'n');

}  // namespace

TEST_F(FileWrite, ReplacesTheFileWholeWithTheUsualPermissions) {
  // Fixing the umask to 022 makes the expected mode 0644 regardless of the runner's own umask; it
  // is restored before any assertion.
  const mode_t old_mask = ::umask(022);
  const Result<void> written = write_file_atomically(folder_ / "kept.bin", kNewContent);
  ::umask(old_mask);
  ASSERT_TRUE(written.ok()) << written.error().message;
  EXPECT_EQ(content("kept.bin"), std::string(10000, 'n'));
  EXPECT_EQ(names(), std::vector<std::string>{"kept.bin"}) << "no temporary file is left";
  struct stat info {};
  ASSERT_EQ(::stat((folder_ / "kept.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(FileWrite, AFailedWriteSaysWhyAndLeavesTheOldFileAndNoTemporary) {
  Result<void> written = Error("not run");
  {
    // The limit lasts only for this block, so reading and listing the folder afterwards is not
    // restricted.
    FileSizeLimit limit(4096);
    written = write_file_atomically(folder_ / "kept.bin", kNewContent);
  }
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, "cannot write " + (folder_ / "kept.bin").string() + ": File too large");
  EXPECT_EQ(content("kept.bin"), "old content");
  EXPECT_EQ(names(), std::vector<std::string>{"kept.bin"});
}

TEST_F(FileWrite, AFailedRenameRemovesTheTemporary) {
  // A directory in the target's place makes the final replacement fail with "Is a directory" after
  // the temporary was written.
  fs::create_directories(folder_ / "taken" / "inside");
  const Result<void> written = write_file_atomically(folder_ / "taken", kNewContent);
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().message.find(": Is a directory"), std::string::npos) << written.error().message;
  EXPECT_EQ(names(), (std::vector<std::string>{"kept.bin", "taken"}));

  // A missing parent folder fails earlier, when the temporary is created.
  const Result<void> nowhere = write_file_atomically(folder_ / "missing" / "file.bin", kNewContent);
  ASSERT_FALSE(nowhere.ok());
  EXPECT_EQ(nowhere.error().message, "cannot create a temporary file for " + (folder_ / "missing" / "file.bin").string() +
                                         ": No such file or directory");
}

namespace {

// Stand-ins for fdatasync: each notes the size of the file it was given (its
// data must all be written by then); one then fails as a dying disk does.
off_t flushed_size = -1;
int note_size(int fd) {
  struct stat info {};
  // Reports -1 when fstat fails, so the size check below fails too.
  flushed_size = ::fstat(fd, &info) == 0 ? info.st_size : -1;
  return 0;
}
int note_size_and_fail(int fd) {
  note_size(fd);
  // EIO gives the message its "Input/output error" text.
  errno = EIO;
  return -1;
}

}  // namespace

TEST_F(FileWrite, TheTemporaryFileIsFlushedWhenWrittenAndAFailedFlushSaysWhy) {
  struct Case {
    const char* label;
    FlushFileData flush;
    const char* error;  // empty: written
  };
  const Case cases[] = {
      {"flushed", note_size, ""},
      {"the flush fails", note_size_and_fail, "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Reset per case, so a flush that never ran shows as -1.
    flushed_size = -1;
    Result<fs::path> temporary = write_temporary_file(folder_ / "kept.bin", kNewContent, c.flush);
    EXPECT_EQ(flushed_size, static_cast<off_t>(kNewContent.size())) << "flushed once the bytes were written";
    if (*c.error == '\0') {
      ASSERT_TRUE(temporary.ok()) << temporary.error().message;
      // On success the caller owns the temporary; removing it lets the folder listing check pass.
      fs::remove(*temporary);
    } else {
      ASSERT_FALSE(temporary.ok());
      EXPECT_EQ(temporary.error().message, "cannot write " + (folder_ / "kept.bin").string() + ": " + c.error);
    }
    EXPECT_EQ(content("kept.bin"), "old content");
    EXPECT_EQ(names(), std::vector<std::string>{"kept.bin"}) << "no temporary file is left";
  }
}

TEST_F(FileWrite, FlushingAFolderSaysWhyItFails) {
  struct Case {
    fs::path folder;
    const char* error;  // empty: flushed
  };
  const Case cases[] = {
      {folder_, ""},
      {"/proc", "Invalid argument"},  // a file system without a flush
      {folder_ / "missing", "No such file or directory"},
      {folder_ / "kept.bin", "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const Result<void> flushed = flush_folder(c.folder);
    if (*c.error == '\0') {
      EXPECT_TRUE(flushed.ok()) << flushed.error().message;
    } else {
      ASSERT_FALSE(flushed.ok());
      // Each message is "cannot flush the folder ", the path, ": ", then the system's error text.
      EXPECT_EQ(flushed.error().message, "cannot flush the folder " + c.folder.string() + ": " + c.error);
    }
  }
}
