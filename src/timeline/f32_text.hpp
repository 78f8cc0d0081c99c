#pragma once

#include <string_view>

// Reads a number written as text: an optional sign, then a decimal number
// (digits with an optional point, at least one digit, an optional exponent) or
// one of inf, infinity, nan in any letter case, with nothing around it. The
// result is the nearest 32-bit float; a value beyond its range is an infinity.
// Any other text reads as 0.0.
float parse_f32_text(std::string_view text);
