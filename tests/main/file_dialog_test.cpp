/*
 * Tests the file-dialog helpers and the whole `open_file_dialog` run. The helpers build argument
 * lists for zenity or kdialog from a filter and a start folder, turn a dialog's output and exit
 * status into an optional path, and search a PATH-style string for a program. The fixture tests
 * run `open_file_dialog` against fake shell scripts on a scratch PATH. SetUp swaps PATH for the
 * fixture's own bin folder and TearDown puts it back, so a test must write its fake programs after
 * SetUp and before calling `open_file_dialog`. The fakes record their arguments in args.txt, which
 * `arguments_seen` reads back.
 */
#include "main/file_dialog.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The filter names and extensions appear word for word in the expected arguments of the tests
// below.
const FileFilter kModel{"model", {"glb", "gltf"}};
const FileFilter kAudio{"audio", {"mp3", "ogg"}};

// Zenity gets the folder in a --filename flag with a trailing slash and the filter as "name |
// *.ext ..."; kdialog gets the folder as a bare argument and the filter as "name (*.ext ...)".
TEST(DialogArguments, EachProgramGetsTheFilterAndStartFolderAsArgumentsOfTheirOwn) {
  struct Case {
    DialogProgram program;
    const FileFilter& filter;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {DialogProgram::Zenity, kModel, {"zenity", "--file-selection", "--filename=./", "--file-filter=model | *.glb *.gltf"}},
      {DialogProgram::Zenity, kAudio, {"zenity", "--file-selection", "--filename=./", "--file-filter=audio | *.mp3 *.ogg"}},
      {DialogProgram::Kdialog, kModel, {"kdialog", "--getopenfilename", ".", "model (*.glb *.gltf)"}},
      {DialogProgram::Kdialog, kAudio, {"kdialog", "--getopenfilename", ".", "audio (*.mp3 *.ogg)"}},
  };
  // These expected lists begin with the program name, while the fake programs below record only
  // the arguments that follow it.
  for (const Case& c : cases) EXPECT_EQ(dialog_arguments(c.program, c.filter, "."), c.arguments);

  // A folder that a shell would split or expand arrives whole.
  EXPECT_EQ(dialog_arguments(DialogProgram::Zenity, kModel, "/tmp/my $HOME 'x'/")[2], "--filename=/tmp/my $HOME 'x'/");
  // Index 2 holds the folder for either program, and the dollar sign and quotes must come through
  // unchanged.
  EXPECT_EQ(dialog_arguments(DialogProgram::Kdialog, kModel, "/tmp/my $HOME")[2], "/tmp/my $HOME");
}

// A trailing newline is dropped while inner spaces stay; a non-zero status, empty output or a lone
// newline all give nullopt.
TEST(ChosenPath, OnlyASuccessfulRunThatPrintedSomethingChoosesAFile) {
  EXPECT_EQ(chosen_path("/music/a b.ogg\n", 0), fs::path("/music/a b.ogg"));
  EXPECT_EQ(chosen_path("/music/a.ogg", 0), fs::path("/music/a.ogg"));
  EXPECT_EQ(chosen_path("", 1), std::nullopt);     // cancelled
  EXPECT_EQ(chosen_path("\n", 0), std::nullopt);
  EXPECT_EQ(chosen_path("/a.ogg\n", 1), std::nullopt);  // a failed dialog chooses nothing
}

// A scratch folder standing in for PATH, holding fake dialog programs that
// write their arguments, one a line, to args.txt and answer as told.
class FakeDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test processes that run at once from sharing one
    // scratch folder.
    root_ = fs::temp_directory_path() / ("tessary-dialog-" + std::to_string(getpid()));
    fs::create_directories(root_ / "bin");
    // The space in "start here" makes the start-folder test carry a path with a space in it.
    fs::create_directories(root_ / "start here");
    // If PATH was unset, saved_path_ stays empty and TearDown sets PATH to the empty string.
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
    // PATH is replaced rather than extended, so only programs written into bin can be found; the
    // scripts still run because their #!/bin/sh line names the shell by its full path.
    setenv("PATH", (root_ / "bin").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    fs::remove_all(root_);
  }
  void write_program(const std::string& name, const std::string& answer, int status) {
    const fs::path program = root_ / "bin" / name;
    // The script writes each argument on its own line to args.txt, then prints answer with printf
    // '%s' so no newline is added beyond what answer holds, and exits with status; answer sits
    // inside single quotes, so it must hold none.
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >'" << (root_ / "args.txt").string()
                           << "'\nprintf '%s' '" << answer << "'\nexit " << status << "\n";
    // Without the execute bit the script cannot be run; the test for missing programs relies on
    // exactly that.
    chmod(program.c_str(), 0755);
  }
  // If the program never ran, args.txt cannot be opened, getline fails at once and the result is
  // empty.
  std::vector<std::string> arguments_seen() {
    std::ifstream file(root_ / "args.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }
  fs::path root_;
  std::string saved_path_;
};

// kdialog is present too but answers with a different path, so the result shows that zenity was
// picked; the start folder ending in "." reaches zenity as the folder itself plus a slash.
TEST_F(FakeDialogTest, ZenityIsPreferredAndStartsInTheFolderSpelledOutInFull) {
  write_program("zenity", "/models/second one.glb\n", 0);
  write_program("kdialog", "/wrong.glb\n", 0);
  EXPECT_EQ(open_file_dialog(kModel, root_ / "start here" / "."), fs::path("/models/second one.glb"));
  const std::vector<std::string> expected = {"--file-selection", "--filename=" + (root_ / "start here").string() + "/",
                                             "--file-filter=model | *.glb *.gltf"};
  EXPECT_EQ(arguments_seen(), expected);
}

// With only kdialog on the path, the folder is passed as given, with no trailing slash.
TEST_F(FakeDialogTest, KdialogServesWhenThereIsNoZenity) {
  write_program("kdialog", "/music/b.mp3\n", 0);
  EXPECT_EQ(open_file_dialog(kAudio, root_), fs::path("/music/b.mp3"));
  const std::vector<std::string> expected = {"--getopenfilename", root_.string(), "audio (*.mp3 *.ogg)"};
  EXPECT_EQ(arguments_seen(), expected);
}

// Status 1 with no output counts as a cancel: nothing is chosen and stderr stays empty.
TEST_F(FakeDialogTest, CancelledDialogChoosesNothing) {
  write_program("zenity", "", 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(open_file_dialog(kModel, "."), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(FakeDialogTest, WithoutEitherProgramOneLineSaysSoAndNothingIsChosen) {
  // A file of the right name that cannot be run is no dialog program.
  std::ofstream(root_ / "bin" / "zenity") << "#!/bin/sh\necho /x.glb\n";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(open_file_dialog(kModel, "."), std::nullopt);
  // The single stderr line names both programs the user could install.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "No file dialog available: install zenity or kdialog\n");
}

// A dialog that gives no answer of its own says why on one line; a cancel, the
// dialog's own answer, stays silent.
TEST_F(FakeDialogTest, FailedDialogIsReportedNamingTheProgramAndTheReason) {
  struct Case {
    const char* what;
    std::string content;
    std::string reason;  // empty: no line at all
  };
  // Every case rewrites the same zenity script. Only the plain exit 1 is silent; a signal, a
  // failed exec or any other status prints one line with the program's full path, even after the
  // script has printed a path.
  const Case cases[] = {
      {"cancel", "#!/bin/sh\nexit 1\n", ""},
      {"signal", "#!/bin/sh\necho /models/a.glb\nkill -KILL $$\n", "ended by signal 9 (Killed)"},
      {"missing interpreter", "#!/nonexistent/sh\necho /models/a.glb\n", "cannot start: No such file or directory"},
      {"not a program", "just some text\n", "cannot start: Exec format error"},
      {"error status", "#!/bin/sh\necho /models/a.glb\nexit 255\n", "exit status 255"},
  };
  const fs::path program = root_ / "bin" / "zenity";
  for (const Case& c : cases) {
    // SCOPED_TRACE labels any failure inside the loop with the case's name.
    SCOPED_TRACE(c.what);
    std::ofstream(program) << c.content;
    chmod(program.c_str(), 0755);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(open_file_dialog(kModel, "."), std::nullopt);
    // An empty reason means stderr must be empty; otherwise the line holds the full path of the
    // program and the reason.
    const std::string expected = c.reason.empty() ? "" : "File dialog " + program.string() + " failed: " + c.reason + "\n";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected);
  }
}

TEST(FindProgram, SearchesThePathFoldersInOrder) {
  // The first folder in the list that holds the program wins, and folders that do not exist are
  // skipped; the result is the folder joined with the name, since the two orders give two
  // different paths.
  EXPECT_EQ(find_program("sh", "/nonexistent:/bin:/usr/bin"), fs::path("/bin/sh"));
  EXPECT_EQ(find_program("sh", "/usr/bin:/bin"), fs::path("/usr/bin/sh"));
  EXPECT_EQ(find_program("no-such-program-here", "/bin:/usr/bin"), std::nullopt);
  EXPECT_EQ(find_program("sh", ""), std::nullopt);  // the current folder holds no sh
}

}  // namespace
