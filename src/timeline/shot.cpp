/*
 * Picks the shot that is active at a music time by scanning the shots' start times in file order,
 * and hashes a name with siphash13 over its bytes plus one trailing byte.
 */
#include "timeline/shot.hpp"

#include "common/siphash.hpp"

#include <array>
#include <cstring>
#include <vector>

const Shot* find_active_shot(const Config& config, float t) {
  const std::vector<Shot>& shots = config.shots;
  const size_t n = shots.size();
  if (n == 0) return nullptr;
  if (n == 1) return &shots[0];
  if (t <= shots[0].time) return &shots[0];
  if (t >= shots[n - 1].time) return &shots[n - 1];
  // Here t lies strictly between the first and last times, so some successor starts after it. With
  // times 0, 5, 10 and t = 7, this returns shot 1. A NaN t fails every comparison and ends at
  // null.
  for (size_t i = 0; i + 1 < n; ++i) {
    if (shots[i + 1].time > t) return &shots[i];
  }
  return nullptr;
}

uint64_t hash_name(std::string_view name) {
  // Names are short; the stack buffer keeps the per-frame call free of allocation.
  std::array<uint8_t, 256> buffer;
  std::vector<uint8_t> long_name;
  uint8_t* bytes = buffer.data();
  // The +1 leaves room for the trailing byte, so a 255-byte name still fits the stack buffer and a
  // 256-byte name goes to the heap.
  if (name.size() + 1 > buffer.size()) {
    long_name.resize(name.size() + 1);
    bytes = long_name.data();
  }
  if (!name.empty()) std::memcpy(bytes, name.data(), name.size());
  bytes[name.size()] = 0xFF;
  return siphash13(std::span<const uint8_t>(bytes, name.size() + 1));
}
