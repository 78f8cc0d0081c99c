#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One named extension filter, e.g. "model" for glb and gltf.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

enum class DialogProgram { Zenity, Kdialog };

// The argument vector (program name first) that asks `program` for one
// existing file matching `filter`, starting in `start_folder`. Each value is
// one argument of its own: nothing passes through a shell.
std::vector<std::string> dialog_arguments(DialogProgram program, const FileFilter& filter,
                                          const std::filesystem::path& start_folder);

// The first executable file called `name` in the folders of `search_path`
// (a PATH value); empty entries mean the current folder.
std::optional<std::filesystem::path> find_program(std::string_view name, std::string_view search_path);

// The path a dialog printed: its standard output without the line end, when
// it ended with status 0 and printed something; otherwise the user cancelled.
std::optional<std::filesystem::path> chosen_path(std::string_view output, int exit_status);

// Asks the user for one file with zenity, else kdialog, found on PATH, and
// blocks until the dialog closes. Cancelling gives no path; so does a machine
// with neither program, or a dialog that cannot be started, is ended by a
// signal or ends with a status other than a choice or a cancel, each after one
// line on standard error naming the program and the reason.
std::optional<std::filesystem::path> open_file_dialog(const FileFilter& filter,
                                                      const std::filesystem::path& start_folder);
