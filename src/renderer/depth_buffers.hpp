#pragma once

#include "common/result.hpp"
#include "renderer/gpu_allocator.hpp"
#include "renderer/swapchain.hpp"

#include <vector>

struct Renderer;

// One D32_SFLOAT "Depth Buffer" per swapchain image, in image order, created
// in UNDEFINED layout.
Result<std::vector<GpuImage>> create_depth_buffers(const SwapchainState& swapchain, const DeviceFunctions& device,
                                                   GpuAllocator& allocator);

// Releases every depth image; the list keeps the released records until it is replaced.
void destroy_sized_images(Renderer& renderer);
