/*
 * Shares job indices among threads through one atomic counter that each thread advances until it
 * passes count.
 */
#include "common/parallel_for.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

void parallel_for(size_t count, const std::function<void(size_t)>& job) {
  std::atomic<size_t> next{0};
  const auto take_jobs = [&] {
    for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) job(i);
  };
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  // Minus one for the calling thread, which also takes jobs: count 3 on 8 cores starts 2 workers,
  // and count 0 starts none.
  const size_t wanted = std::min(count, cores) - (count > 0 ? 1 : 0);
  std::vector<std::thread> workers;
  workers.reserve(wanted);
  try {
    while (workers.size() < wanted) workers.emplace_back(take_jobs);
  } catch (const std::system_error&) {
    // Fewer workers: the jobs are shared out among those that started.
  }
  take_jobs();
  for (std::thread& worker : workers) worker.join();
}
