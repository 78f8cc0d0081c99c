#pragma once

#include <cstddef>
#include <functional>

// Runs job(0) ... job(count - 1), each exactly once, on the calling thread and
// up to one worker thread per further core, and returns only when every job
// has finished and every worker has been joined: no thread outlives the call.
// Jobs run in no set order and at the same time, so each touches only its
// own data; a job must not throw. When no worker can be started, the calling
// thread runs every job itself.
void parallel_for(size_t count, const std::function<void(size_t)>& job);
