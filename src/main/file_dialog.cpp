#include "main/file_dialog.hpp"

#include "common/fatal.hpp"
#include "common/result.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

std::string joined_patterns(const FileFilter& filter) {
  std::string patterns;
  for (const std::string& extension : filter.extensions) {
    if (!patterns.empty()) patterns += ' ';
    patterns += "*." + extension;
  }
  return patterns;
}

struct DialogRun {
  std::string output;
  int exit_status = -1;
};

// Runs the argument vector with standard output on a pipe and returns what it
// printed and its exit status; standard input and error stay the program's
// own. The error says why the dialog gave no answer of its own: it could not
// be started, or a signal ended it.
Result<DialogRun> run_dialog(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return Error(std::string("cannot make a pipe: ") + std::strerror(errno));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);

  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  if (spawned != 0) {
    close(pipe_ends[0]);
    return Error(std::string("cannot start: ") + std::strerror(spawned));
  }

  DialogRun run;
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(pipe_ends[0], buffer, sizeof buffer);
    if (count > 0) {
      run.output.append(buffer, static_cast<size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_ends[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Error(std::string("cannot wait for it: ") + std::strerror(errno));
  }
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    return Error("ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")");
  }
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Both programs end with 0 for a choice and 1 for a cancel; anything else is
// their own failure, which they may or may not have explained on standard error.
bool dialog_answered(int exit_status) { return exit_status == 0 || exit_status == 1; }

}  // namespace

std::vector<std::string> dialog_arguments(DialogProgram program, const FileFilter& filter,
                                          const std::filesystem::path& start_folder) {
  const std::string patterns = joined_patterns(filter);
  if (program == DialogProgram::Zenity) {
    // A trailing separator makes zenity open the folder instead of preselecting a file in it.
    std::string folder = start_folder.string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return {"zenity", "--file-selection", "--filename=" + folder, "--file-filter=" + filter.name + " | " + patterns};
  }
  return {"kdialog", "--getopenfilename", start_folder.string(), filter.name + " (" + patterns + ")"};
}

std::optional<std::filesystem::path> find_program(std::string_view name, std::string_view search_path) {
  size_t start = 0;
  for (;;) {
    const size_t end = search_path.find(':', start);
    const std::string_view folder = search_path.substr(start, end == std::string_view::npos ? end : end - start);
    const std::filesystem::path candidate =
        std::filesystem::path(folder.empty() ? "." : std::string(folder)) / std::string(name);
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

std::optional<std::filesystem::path> chosen_path(std::string_view output, int exit_status) {
  if (exit_status != 0) return std::nullopt;
  if (!output.empty() && output.back() == '\n') output.remove_suffix(1);
  if (output.empty()) return std::nullopt;
  return std::filesystem::path(std::string(output));
}

std::optional<std::filesystem::path> open_file_dialog(const FileFilter& filter,
                                                      const std::filesystem::path& start_folder) {
  const char* path_variable = std::getenv("PATH");
  const std::string_view search_path = path_variable ? path_variable : "/usr/bin:/bin";

  // The dialogs run in our folder but want the start folder spelled out in full.
  std::error_code error;
  std::filesystem::path folder = std::filesystem::absolute(start_folder, error);
  if (error) folder = start_folder;
  folder = folder.lexically_normal();

  for (const DialogProgram program : {DialogProgram::Zenity, DialogProgram::Kdialog}) {
    const std::vector<std::string> arguments = dialog_arguments(program, filter, folder);
    const auto executable = find_program(arguments.front(), search_path);
    if (!executable) continue;
    const auto run = run_dialog(*executable, arguments);
    if (!run) {
      print_error_line("File dialog " + executable->string() + " failed: " + run.error().message);
      return std::nullopt;
    }
    if (!dialog_answered(run->exit_status)) {
      print_error_line("File dialog " + executable->string() + " failed: exit status " +
                       std::to_string(run->exit_status));
      return std::nullopt;
    }
    return chosen_path(run->output, run->exit_status);
  }
  std::fprintf(stderr, "No file dialog available: install zenity or kdialog\n");
  return std::nullopt;
}
