#include "renderer/include_resolver.hpp"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t length = 0;
    uint8_t second_min = 0x80;
    uint8_t second_max = 0xBF;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) second_min = 0xA0;
      if (lead == 0xED) second_max = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) second_min = 0x90;
      if (lead == 0xF4) second_max = 0x8F;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<uint8_t>(text[i + k]);
      const uint8_t min = k == 1 ? second_min : 0x80;
      const uint8_t max = k == 1 ? second_max : 0xBF;
      if (byte < min || byte > max) return false;
    }
    i += length;
  }
  return true;
}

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
