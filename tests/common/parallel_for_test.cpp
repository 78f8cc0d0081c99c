#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "common/parallel_for.hpp"

TEST(ParallelFor, RunsEveryJobExactlyOnceBeforeReturning) {
  for (size_t count : {size_t{0}, size_t{1}, size_t{3}, size_t{1000}}) {
    SCOPED_TRACE(count);
    const auto runs = std::make_unique<std::atomic<int>[]>(count + 1);
    parallel_for(count, [&](size_t i) {
      std::this_thread::sleep_for(std::chrono::microseconds(i % 7));
      runs[i].fetch_add(1);
    });
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << "job " << i;
    EXPECT_EQ(runs[count].load(), 0) << "a job past the count ran";
  }
}

// Each job waits for the other to have started: run one after the other, the
// first would wait in vain.
TEST(ParallelFor, RunsJobsAtTheSameTime) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core";
  std::atomic<int> started{0};
  std::atomic<int> met{0};
  parallel_for(2, [&](size_t) {
    started.fetch_add(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (started.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    if (started.load() == 2) met.fetch_add(1);
  });
  EXPECT_EQ(met.load(), 2);
}

// Every job waits for job 0 to have started, with more jobs than threads.
// Claimed first, job 0 soon runs and frees them all; claimed later, every
// thread may hold a job that waits for it in vain until its wait runs out.
TEST(ParallelFor, ClaimsJobZeroFirst) {
  const size_t count = 4 * std::max(1u, std::thread::hardware_concurrency()) + 4;
  std::atomic<bool> first_started{false};
  std::atomic<int> waits_run_out{0};
  parallel_for(count, [&](size_t i) {
    if (i == 0) {
      first_started.store(true);
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!first_started.load()) {
      if (std::chrono::steady_clock::now() > deadline) {
        waits_run_out.fetch_add(1);
        return;
      }
      std::this_thread::yield();
    }
  });
  EXPECT_EQ(waits_run_out.load(), 0);
}
