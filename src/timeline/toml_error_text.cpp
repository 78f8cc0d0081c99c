#include "timeline/toml_error_text.hpp"

#include "common/utf8.hpp"

#include <algorithm>

namespace {

// A stranger's file may hold a line of megabytes, and a message may quote a
// key or a string from it: an error text shows at most this many characters
// of the line, around the item, and of the message.
constexpr size_t kMaxQuotedChars = 200;
constexpr size_t kQuotedCharsBeforeItem = 40;
constexpr size_t kMaxMessageChars = 400;
constexpr std::string_view kCut = "...";

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t char_count(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation_byte(c); }));
}

// Byte offset of character `n` of the text; its size when there are fewer.
size_t char_offset(std::string_view text, size_t n) {
  size_t at = 0;
  for (size_t chars = 0; at < text.size(); ++at) {
    if (is_continuation_byte(text[at])) continue;
    if (chars++ == n) return at;
  }
  return at;
}

// The part of a source line that an error shows: the whole line, or for a
// long one kMaxQuotedChars characters around the item, marked where cut.
struct QuotedLine {
  std::string text;
  size_t caret_column = 0;  // spaces before the first caret
  size_t caret_room = 0;    // bytes shown from the item on
};

// `item_column` is the item's 1-based column, `item_byte` its byte offset in the line.
QuotedLine quote_line(std::string_view line, size_t item_column, size_t item_byte) {
  const size_t line_chars = char_count(line);
  if (line_chars <= kMaxQuotedChars) return {std::string(line), item_column, line.size()};
  const size_t item = item_column - 1;
  const size_t from = std::min(item > kQuotedCharsBeforeItem ? item - kQuotedCharsBeforeItem : 0,
                               line_chars - kMaxQuotedChars);
  const size_t from_byte = char_offset(line, from);
  const size_t to_byte = from_byte + char_offset(line.substr(from_byte), kMaxQuotedChars);
  QuotedLine quoted;
  if (from > 0) quoted.text += kCut;
  quoted.text += line.substr(from_byte, to_byte - from_byte);
  if (to_byte < line.size()) quoted.text += kCut;
  quoted.caret_column = item_column - from + (from > 0 ? kCut.size() : 0);
  quoted.caret_room = to_byte > item_byte ? to_byte - item_byte : 0;
  return quoted;
}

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
    const QuotedLine quoted = quote_line(line, column, begin - line_start);
    const size_t carets = std::max<size_t>(1, std::min(end - begin, quoted.caret_room));
    const std::string gutter(std::to_string(line_number).size() + 1, ' ');

    text += "TOML parse error at line " + std::to_string(line_number) + ", column " + std::to_string(column) + "\n";
    text += gutter + "|\n";
    text += std::to_string(line_number) + " | " + quoted.text + "\n";
    text += gutter + "|" + std::string(quoted.caret_column, ' ') + std::string(carets, '^') + "\n";
    text += utf8_excerpt(message, kMaxMessageChars) + "\n";
    return text;
  }
  text += utf8_excerpt(message, kMaxMessageChars) + "\n";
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
