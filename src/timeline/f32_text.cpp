#include "timeline/f32_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_word[i]) return false;
  }
  return true;
}

// The parts of a decimal number that decide whether it is too large or too
// small for a float when the conversion reports it out of range.
struct DecimalShape {
  bool valid = false;
  // Decimal exponent of the first non-zero digit, saturated; 0 when all digits are zero.
  int64_t magnitude = 0;
};

DecimalShape check_decimal(std::string_view text) {
  constexpr int64_t kSaturation = int64_t{1} << 40;
  DecimalShape shape;
  size_t i = 0;
  int64_t integer_digits = 0;
  int64_t leading_zeros = 0;  // zeros before the first non-zero digit, integer and fraction parts together
  bool seen_nonzero = false;
  size_t digit_count = 0;
  for (; i < text.size() && is_digit(text[i]); ++i, ++digit_count) {
    if (integer_digits < kSaturation) ++integer_digits;
    if (!seen_nonzero && text[i] == '0' && leading_zeros < kSaturation) ++leading_zeros;
    if (text[i] != '0') seen_nonzero = true;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && is_digit(text[i]); ++i, ++digit_count) {
      if (!seen_nonzero && text[i] == '0' && leading_zeros < kSaturation) ++leading_zeros;
      if (text[i] != '0') seen_nonzero = true;
    }
  }
  if (digit_count == 0) return shape;
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t exponent_start = i;
    for (; i < text.size() && is_digit(text[i]); ++i) {
      if (exponent < kSaturation) exponent = exponent * 10 + (text[i] - '0');
    }
    if (i == exponent_start) return shape;
    if (negative) exponent = -exponent;
  }
  if (i != text.size()) return shape;
  shape.valid = true;
  if (seen_nonzero) shape.magnitude = integer_digits - leading_zeros - 1 + exponent;
  return shape;
}

}  // namespace

float parse_f32_text(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  const float sign = negative ? -1.0f : 1.0f;
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    return sign * std::numeric_limits<float>::infinity();
  }
  if (equals_ignoring_case(body, "nan")) return std::copysign(std::numeric_limits<float>::quiet_NaN(), sign);

  const DecimalShape shape = check_decimal(body);
  if (!shape.valid) return 0.0f;
  // The grammar is checked above, so the conversion sees nothing but a plain decimal number.
  float value = 0.0f;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    value = shape.magnitude > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
  } else if (error != std::errc() || end != body.data() + body.size()) {
    return 0.0f;
  }
  return sign * value;
}
