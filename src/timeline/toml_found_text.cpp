/*
 * Renders TOML values as short text for type errors. found_text names the node's kind and, for
 * scalars, its value. Strings are first cut by utf8_excerpt and then escaped by quoted. Floats go
 * through plain_decimal, which rewrites the scientific output of to_chars into positional digits.
 */
#include "timeline/toml_found_text.hpp"

#include "common/utf8.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t kMaxQuotedStringChars = 200;

// Double quotes around the text, with backslash escapes for quotes,
// backslashes and control characters.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    unsigned code = 0;
    size_t length = 0;
    if (c < 0x20 || c == 0x7F) {
      code = c;
      length = 1;
    } else if (c == 0xC2 && i + 1 < text.size()) {
      // U+0080..U+009F, the second block of control characters.
      const unsigned char next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        code = next;
        length = 2;
      }
    }
    // Every other byte, including the bytes of other multi-byte UTF-8 characters, is copied
    // unchanged.
    if (length == 0) {
      out += static_cast<char>(c);
      continue;
    }
    char escape[16];
    std::snprintf(escape, sizeof escape, "\\u{%x}", code);
    out += escape;
    i += length - 1;
  }
  out += '"';
  return out;
}

}  // namespace

std::string plain_decimal(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

  // Shortest round-trip digits in scientific form, e.g. "-1.25e+02", then moved into place.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<size_t>(result.ptr - buffer));
  const size_t e = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, e);
  // The exponent text keeps its sign, so "+02" reads as 2 and "-03" as -3.
  const long exponent = std::strtol(std::string(scientific.substr(e + 1)).c_str(), nullptr, 10);

  std::string text;
  if (!mantissa.empty() && mantissa.front() == '-') {
    text += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  // For 1.25e+02 the digits are 125 and point 3 equals count, giving "125". For 1.5e-03 point is
  // -2, giving "0.00" followed by "15", which is 0.0015. For 1.25e+00 point is 1, giving "1.25".
  const long point = exponent + 1;  // digits before the decimal point
  const long count = static_cast<long>(digits.size());
  if (point <= 0) {
    text += "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (point >= count) {
    // Zeros pad integral values, so 1e+40 has one digit and point 41, and forty zeros follow it.
    text += digits + std::string(static_cast<size_t>(point - count), '0');
  } else {
    text += digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
  }
  return text;
}

std::string found_text(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      // A string from a stranger's file may be megabytes long.
      return "string " + quoted(utf8_excerpt(node.as_string()->get(), kMaxQuotedStringChars));
    case toml::node_type::integer:
      return "integer `" + std::to_string(node.as_integer()->get()) + "`";
    case toml::node_type::floating_point:
      return "floating point `" + plain_decimal(node.as_floating_point()->get()) + "`";
    case toml::node_type::boolean:
      return node.as_boolean()->get() ? "boolean `true`" : "boolean `false`";
    case toml::node_type::array:
      return "sequence";
    default:
      return "map";  // tables, inline tables and date-times
  }
}
