#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Bytes [begin, end) of the document: the item an error points at.
struct TextSpan {
  size_t begin = 0;
  size_t end = 0;
};

// Byte offset of a 1-based line and 1-based column counted in characters
// (code points), the way the TOML parser reports positions. Clamped to the
// end of its line and of the document.
size_t byte_offset(std::string_view document, uint32_t line, uint32_t column);

// The text of a demo description error, each line ended by a line feed.
// With a span, five lines: "TOML parse error at line {}, column {}", the
// quoted source line with carets under the item, then the message. Without
// one, the message and, when `keys` is not empty, "in `a.b`" naming the keys
// (outermost first) below which the fault lies. A line longer than 200
// characters is shown as 200 of them around the item, "..." marking each cut
// end, with the carets moved along and cut at the end of what is shown; a
// message is cut after 400 characters.
std::string toml_error_text(std::string_view document, std::string_view message, std::optional<TextSpan> span,
                            const std::vector<std::string>& keys);
