#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

// Seconds per iteration of `step`, measured around the benchmark's loop so
// that figures compared as a ratio come from the same run.
template <class Step>
double time_per_iteration(benchmark::State& state, Step step) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) step();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / static_cast<double>(state.iterations());
}
