#include "timeline/toml_error_text.hpp"

#include <algorithm>

namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

size_t byte_offset(std::string_view document, uint32_t line, uint32_t column) {
  size_t offset = 0;
  for (uint32_t l = 1; l < line; ++l) {
    const size_t newline = document.find('\n', offset);
    if (newline == std::string_view::npos) return document.size();
    offset = newline + 1;
  }
  for (uint32_t c = 1; c < column && offset < document.size() && document[offset] != '\n'; ++c) {
    ++offset;
    while (offset < document.size() && is_continuation_byte(document[offset])) ++offset;
  }
  return offset;
}

std::string toml_error_text(std::string_view document, std::string_view message, std::optional<TextSpan> span,
                            const std::vector<std::string>& keys) {
  std::string text;
  if (span) {
    const size_t begin = std::min(span->begin, document.size());
    const size_t end = std::max(begin, std::min(span->end, document.size()));
    const size_t line_start = begin == 0 ? 0 : document.rfind('\n', begin - 1) + 1;  // npos + 1 wraps to 0
    const size_t line_number = 1 + static_cast<size_t>(std::count(document.begin(), document.begin() + begin, '\n'));
    size_t column = 1;
    for (size_t i = line_start; i < begin; ++i) {
      if (!is_continuation_byte(document[i])) ++column;
    }
    size_t line_end = document.find('\n', begin);
    if (line_end == std::string_view::npos) line_end = document.size();
    std::string_view line = document.substr(line_start, line_end - line_start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t carets = std::max<size_t>(1, std::min(end - begin, line.size()));
    const std::string gutter(std::to_string(line_number).size() + 1, ' ');

    text += "TOML parse error at line " + std::to_string(line_number) + ", column " + std::to_string(column) + "\n";
    text += gutter + "|\n";
    text += std::to_string(line_number) + " | " + std::string(line) + "\n";
    text += gutter + "|" + std::string(column, ' ') + std::string(carets, '^') + "\n";
    text += std::string(message) + "\n";
    return text;
  }
  text += std::string(message) + "\n";
  if (!keys.empty()) {
    std::string path;
    for (const std::string& key : keys) {
      if (!path.empty()) path += '.';
      path += key;
    }
    text += "in `" + path + "`\n";
  }
  return text;
}
