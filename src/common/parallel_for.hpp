#pragma once

#include <cstddef>
#include <functional>

// Runs job(0) ... job(count - 1), each exactly once, on the calling thread and
// up to one worker thread per further core, and returns only when every job
// has finished and every worker has been joined: no thread outlives the call.
// Jobs are claimed in increasing order (job 0 first) but run at the same time
// and may finish in any order, so each touches only its own data; a job must
// not throw. When no worker can be started, the calling
// thread runs every job itself.
void parallel_for(size_t count, const std::function<void(size_t)>& job);
