#pragma once

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// A FIFO that nobody writes to, for readers that must refuse it at once.
// Removed again when the fixture goes.
struct UnwrittenFifo {
  std::filesystem::path path;

  explicit UnwrittenFifo(std::filesystem::path where) : path(std::move(where)) {
    std::filesystem::remove(path);
    if (::mkfifo(path.c_str(), 0600) != 0) {
      throw std::filesystem::filesystem_error("mkfifo", path, std::error_code(errno, std::generic_category()));
    }
  }
  ~UnwrittenFifo() { std::filesystem::remove(path); }
  UnwrittenFifo(const UnwrittenFifo&) = delete;
  UnwrittenFifo& operator=(const UnwrittenFifo&) = delete;

  // True when `read` came back by itself. A reader that waits for a writer
  // would hang the test, so after a grace period a watchdog plays the writer:
  // it opens the FIFO for writing and closes it, which lets a waiting open
  // return and a waiting read see the end. Such a call counts as having
  // waited, and the test fails instead of hanging.
  template <class Read>
  bool returns_without_waiting(Read&& read) const {
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    bool released = false;
    std::thread watchdog([&] {
      std::unique_lock lock(mutex);
      if (changed.wait_for(lock, std::chrono::seconds(2), [&] { return finished; })) return;
      while (!finished) {
        // Succeeds only while some reader holds the FIFO open or waits in its open.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          ::close(fd);
          released = true;
        }
        changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return finished; });
      }
    });
    read();
    {
      std::lock_guard lock(mutex);
      finished = true;
    }
    changed.notify_one();
    watchdog.join();
    return !released;
  }
};
