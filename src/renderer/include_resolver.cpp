/*
 * Loads shader include files as text. resolve_shader_include rejects angle-bracket includes and
 * names that confined_path refuses, then read_include_file joins, reads and UTF-8-checks the file;
 * every failure becomes the same error naming the requested text.
 */
#include "renderer/include_resolver.hpp"

#include "common/confined_path.hpp"
#include "common/file_read.hpp"
#include "common/utf8.hpp"

namespace {

Error include_error(std::string_view requested) {
  return Error("Failed to load included shader code from " + std::string(requested) + ".");
}

}  // namespace

std::optional<std::string> read_include_file(const std::optional<std::filesystem::path>& directory,
                                             std::string_view name) {
  // Without a directory the name is used as it stands, so a relative name is looked up from the
  // working directory.
  const std::filesystem::path path = directory ? *directory / name : std::filesystem::path(name);
  auto bytes = read_whole_file(path);
  if (!bytes.ok()) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

Result<ResolvedInclude> resolve_shader_include(std::string_view requested, IncludeType type,
                                               const std::filesystem::path& directory) {
  if (type == IncludeType::Standard) return include_error(requested);
  // The confinement check runs before any read, so a refused name never reaches read_include_file.
  if (!confined_path(directory, requested).ok()) return include_error(requested);
  auto content = read_include_file(directory, requested);
  if (!content) return include_error(requested);
  return ResolvedInclude{std::string(requested), std::move(*content)};
}
