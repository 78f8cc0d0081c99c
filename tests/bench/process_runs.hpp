#pragma once
// Helpers for benchmarks that time whole processes: a child started in a
// folder with a changed environment, waiting with a deadline, and the minimum
// and median of a series of runs.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace process_runs {

namespace fs = std::filesystem;

inline double monotonic_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The process's environment without the names in `removed`, then `added`
// ("NAME=value" each).
inline std::vector<std::string> environment(const std::vector<std::string>& removed,
                                            const std::vector<std::string>& added) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (std::find(removed.begin(), removed.end(), name) == removed.end()) result.push_back(text);
  }
  result.insert(result.end(), added.begin(), added.end());
  return result;
}

// Starts `arguments` in `folder` with `env`, output to `log`. Returns the child's id, or -1.
inline pid_t start(const fs::path& folder, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& env, const fs::path& log) {
  std::vector<char*> argv, envp;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out >= 0) {
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
  }
  if (chdir(folder.c_str()) != 0) _exit(126);
  execvpe(argv[0], argv.data(), envp.data());
  _exit(127);
}

// Waits up to `seconds` for the child; then kills it. The exit status, or -1 when killed.
inline int wait_for(pid_t pid, double seconds) {
  const double deadline = monotonic_seconds() + seconds;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (monotonic_seconds() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Summary {
  double min = 0;
  double median = 0;
};

inline Summary summary(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median};
}

inline std::string machine_load() {
  std::ifstream file("/proc/loadavg");
  std::string one, five;
  file >> one >> five;
  return one + " (1 min), " + five + " (5 min) on " + std::to_string(std::thread::hardware_concurrency()) + " cores";
}

// Runs the program again under xvfb-run when no display is set: 1280 x 720,
// the size the player's full-screen window then takes.
inline void ensure_display(int argc, char** argv) {
  if (std::getenv("DISPLAY")) return;
  std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                             const_cast<char*>("-screen 0 1280x720x24")};
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  execvp("xvfb-run", args.data());
  std::perror("xvfb-run");
  std::exit(1);
}

}  // namespace process_runs
