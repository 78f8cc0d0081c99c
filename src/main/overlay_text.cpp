/*
 * Formats track times for the overlay into fixed char buffers and converts between nanosecond
 * durations and the slider's float seconds.
 */
#include "main/overlay_text.hpp"

#include <cmath>
#include <cstdio>

TimestampText format_timestamp(std::chrono::nanoseconds duration) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration);
  // Splitting off whole seconds first keeps the fraction's precision. For 61.5 s, floor(61.5/60)
  // gives 1 and fmod gives 1.5, printed as "1:01.50".
  const double seconds = static_cast<double>(whole.count()) + static_cast<double>((duration - whole).count()) / 1e9;
  TimestampText text;
  std::snprintf(text.data(), text.size(), "%.0f:%05.2f", std::floor(seconds / 60.0), std::fmod(seconds, 60.0));
  return text;
}

TrackLabelText track_label(std::chrono::nanoseconds position, std::chrono::nanoseconds length) {
  TrackLabelText label;
  std::snprintf(label.data(), label.size(), "Track: %s [%s]", format_timestamp(position).data(),
                format_timestamp(length).data());
  return label;
}

float slider_seconds(std::chrono::nanoseconds duration) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration);
  return static_cast<float>(whole.count()) + static_cast<float>((duration - whole).count()) / 1e9f;
}

std::chrono::nanoseconds slider_target(float seconds) {
  // The negated test also sends NaN to 0.
  if (!(seconds > 0.0f)) return std::chrono::nanoseconds{0};
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}
