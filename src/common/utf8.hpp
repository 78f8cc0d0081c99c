#pragma once

#include <string>
#include <string_view>

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each broken sequence (its longest valid start, or
// one byte) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Appends the code point as UTF-8; one above U+10FFFF becomes U+FFFD.
void append_utf8(std::string& text, char32_t code);

// The text cut to at most max_chars code points, never inside a sequence,
// with "..." after it when something was cut: for quoting a stranger's text,
// which may be megabytes long, in a message or a window title.
std::string utf8_excerpt(std::string_view text, size_t max_chars);
