/*
 * Joins a relative name to a folder only when the result stays inside it. Text checks refuse
 * empty, NUL, absolute and ".." names, then both paths are resolved through links and compared
 * part by part. The joined path is returned as joined, not resolved.
 */
#include "common/confined_path.hpp"

#include <string>
#include <system_error>

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool has_parent_part(std::string_view name) {
  size_t start = 0;
  // The <= makes one more pass after the last separator, so a trailing part counts too: "a\.."
  // splits into "a" and ".." and is refused.
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

bool starts_with_folder(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator of the folder
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

}  // namespace

Result<std::filesystem::path> confined_path(const std::filesystem::path& folder, std::string_view name) {
  if (name.empty()) return Error("the path is empty");
  if (name.find('\0') != std::string_view::npos) return Error("the path holds a NUL character");
  if (is_separator(name.front())) return Error("absolute paths are not read");
  if (has_parent_part(name)) return Error("\"..\" would leave the folder");

  std::filesystem::path path = folder / std::filesystem::path(std::string(name));
  std::error_code error;
  auto real_folder = std::filesystem::weakly_canonical(folder, error);
  if (error) return Error("the folder cannot be resolved");
  auto real_path = std::filesystem::weakly_canonical(path, error);
  if (error) return Error("the path cannot be resolved");
  // Compares the resolved forms, so a link inside the folder that points outside it is caught.
  if (!starts_with_folder(real_path, real_folder)) return Error("the path leaves the folder through a link");
  return path;
}
