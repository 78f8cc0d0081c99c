#include "renderer/include_resolver.hpp"

#include "common/utf8.hpp"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

bool stays_inside_directory(const std::filesystem::path& name) {
  if (name.empty() || name.has_root_path()) return false;
  for (const auto& part : name) {
    if (part == "..") return false;
  }
  return true;
}

Error include_error(std::string_view requested) {
  return Error("Failed to load included shader code from " + std::string(requested) + ".");
}

}  // namespace

std::optional<std::string> read_include_file(const std::optional<std::filesystem::path>& directory,
                                             std::string_view name) {
  const std::filesystem::path path = directory ? *directory / name : std::filesystem::path(name);
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad() || !is_valid_utf8(text)) return std::nullopt;
  return text;
}

Result<ResolvedInclude> resolve_shader_include(std::string_view requested, IncludeType type,
                                               const std::filesystem::path& directory) {
  if (type == IncludeType::Standard) return include_error(requested);
  if (!stays_inside_directory(std::filesystem::path(requested))) return include_error(requested);
  auto content = read_include_file(directory, requested);
  if (!content) return include_error(requested);
  return ResolvedInclude{std::string(requested), std::move(*content)};
}
