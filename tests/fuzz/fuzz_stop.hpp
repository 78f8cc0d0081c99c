#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Thrown by fatal() in the fuzz build: the input reached one of the program's
// stops, which counts as handled.
struct FuzzStop {
  std::string message;
};

// Runs `walk` and treats a reached stop as the end of this input.
template <class F>
void until_stop(F&& walk) {
  try {
    walk();
  } catch (const FuzzStop&) {
  }
}

// The input copied into a buffer from the heap, 8-byte aligned as resource
// files are when the store reads them.
inline std::vector<uint8_t> file_bytes(const uint8_t* data, size_t size) { return std::vector<uint8_t>(data, data + size); }

// Reads every element of a span so that a view reaching past its bytes shows up.
template <class T>
uint64_t touch(const T* first, size_t count) {
  uint64_t sum = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(first);
  for (size_t i = 0; i < count * sizeof(T); ++i) sum += bytes[i];
  return sum;
}
