#pragma once

#include "common/result.hpp"
#include "renderer/vulkan_functions.hpp"

// One-off GPU work (uploads, acceleration-structure builds) runs only while no
// frame is in flight: the recorded command buffer goes to queue 0 of family 0
// without semaphores or fence, and a device idle wait completes it.
Result<void> submit_and_wait_idle(const DeviceFunctions& device, VkCommandBuffer command_buffer);

// Begins a one-time-submit recording (no explicit reset: the pool allows it).
Result<void> begin_one_off(const DeviceFunctions& device, VkCommandBuffer command_buffer);
