/*
 * Checks, repairs, encodes and shortens UTF-8. sequence_length classifies the sequence at one
 * position, giving its length and whether it is well formed. is_valid_utf8 stops at the first
 * broken sequence, and utf8_lossy replaces each broken one with U+FFFD; both advance by the
 * returned length, so a broken start is consumed as one unit. append_utf8 writes one code point,
 * and utf8_excerpt counts code points by their lead bytes.
 */
#include "common/utf8.hpp"

#include <cstdint>

namespace {

// Length of the well-formed sequence at `at`; for a broken one, the length of
// its longest valid start (at least 1), with `valid` set to false.
size_t sequence_length(std::string_view text, size_t at, bool& valid) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  valid = true;
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;  // range of the first continuation byte
  // C0 and C1 are refused as leads because they could only start overlong two-byte forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    valid = false;
    return 1;
  }
  for (size_t i = 1; i < length; ++i) {
    // Only the first continuation byte has the narrowed range; later ones take the plain 80..BF.
    // For example, E0 80 fails at i = 1 and returns 1, so only the lead byte is replaced.
    const bool in_range = at + i < text.size() && byte(at + i) >= (i == 1 ? low : 0x80) &&
                          byte(at + i) <= (i == 1 ? high : 0xBF);
    if (!in_range) {
      valid = false;
      // Returning i counts the lead plus the continuation bytes that were in range, which is the
      // longest valid start. A sequence cut short by the end of the text also lands here.
      return i;
    }
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size();) {
    bool valid = false;
    at += sequence_length(bytes, at, valid);
    if (!valid) return false;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size();) {
    bool valid = false;
    const size_t length = sequence_length(bytes, at, valid);
    text += valid ? bytes.substr(at, length) : std::string_view("\xEF\xBF\xBD");
    at += length;
  }
  return text;
}

void append_utf8(std::string& text, char32_t code) {
  if (code > 0x10FFFF) code = 0xFFFD;
  const auto put = [&](char32_t byte) { text += static_cast<char>(byte); };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | code >> 6);
    put(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    put(0xE0 | code >> 12);
    put(0x80 | (code >> 6 & 0x3F));
    put(0x80 | (code & 0x3F));
  } else {
    put(0xF0 | code >> 18);
    put(0x80 | (code >> 12 & 0x3F));
    put(0x80 | (code >> 6 & 0x3F));
    put(0x80 | (code & 0x3F));
  }
}

std::string utf8_excerpt(std::string_view text, size_t max_chars) {
  size_t chars = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    // Continuation bytes (10xxxxxx) are not counted, so a cut at `at` always falls just before a
    // lead byte, never inside a sequence.
    if ((static_cast<uint8_t>(text[at]) & 0xC0) == 0x80) continue;
    // A further lead byte after max_chars code points means something is cut. With max_chars 0,
    // text starting with a lead byte gives just "...".
    if (chars == max_chars) return std::string(text.substr(0, at)) + "...";
    ++chars;
  }
  return std::string(text);
}
