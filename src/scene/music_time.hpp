#pragma once

#include <chrono>

// The demo ends after the frame whose music time is past this.
constexpr float kDemoEndSeconds = 100.0f;

// A duration as the frame reads it: whole seconds as f32 plus the rest as f32 nanoseconds / 1e9.
float f32_seconds(std::chrono::nanoseconds position);
inline bool demo_over(float music_time) { return music_time > kDemoEndSeconds; }
