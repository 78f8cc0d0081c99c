#include "assets/gltf_uri.hpp"

#include <string>

namespace {

Error refused(std::string_view uri, const char* why) {
  return Error("refusing to read \"" + std::string(uri) + "\": " + why);
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool has_parent_component(std::string_view uri) {
  size_t start = 0;
  while (start <= uri.size()) {
    size_t end = start;
    while (end < uri.size() && !is_separator(uri[end])) ++end;
    if (uri.substr(start, end - start) == "..") return true;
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

Result<std::filesystem::path> resolve_model_uri(const std::filesystem::path& folder, std::string_view uri) {
  if (uri.empty()) return refused(uri, "the URI is empty");
  if (uri.find('\0') != std::string_view::npos) return refused(uri, "the URI holds a NUL character");
  // Covers every scheme (http:, file:, an unknown data: form) and Windows drive letters.
  if (uri.find(':') != std::string_view::npos) return refused(uri, "only relative paths and data: URIs are read");
  if (is_separator(uri.front())) return refused(uri, "absolute paths are not read");
  if (has_parent_component(uri)) return refused(uri, "\"..\" would leave the model's folder");

  std::filesystem::path path = folder / std::filesystem::path(std::string(uri));
  std::error_code error;
  auto real_folder = std::filesystem::weakly_canonical(folder, error);
  if (error) return refused(uri, "the model's folder cannot be resolved");
  auto real_path = std::filesystem::weakly_canonical(path, error);
  if (error) return refused(uri, "the path cannot be resolved");
  if (!starts_with_folder(real_path, real_folder)) return refused(uri, "the path leaves the model's folder");
  return path;
}
