/*
 * Converts a music position to f32 seconds, splitting off whole seconds so the fraction keeps its
 * precision.
 */
#include "scene/music_time.hpp"

float f32_seconds(std::chrono::nanoseconds position) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(position);
  const auto rest = position - whole;
  return static_cast<float>(whole.count()) + static_cast<float>(rest.count()) / 1e9f;
}
