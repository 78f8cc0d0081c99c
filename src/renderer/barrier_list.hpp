#pragma once

#include "renderer/vulkan_functions.hpp"

#include <cstddef>
#include <type_traits>
#include <vector>

// The stages and accesses a memory dependency waits on and the ones it holds back.
struct BarrierScope {
  VkPipelineStageFlags2 src_stage = VK_PIPELINE_STAGE_2_NONE;
  VkAccessFlags2 src_access = VK_ACCESS_2_NONE;
  VkPipelineStageFlags2 dst_stage = VK_PIPELINE_STAGE_2_NONE;
  VkAccessFlags2 dst_access = VK_ACCESS_2_NONE;
};

// For an image or a buffer barrier alike.
template <class Barrier>
Barrier with_scope(Barrier barrier, const BarrierScope& scope) {
  barrier.srcStageMask = scope.src_stage;
  barrier.srcAccessMask = scope.src_access;
  barrier.dstStageMask = scope.dst_stage;
  barrier.dstAccessMask = scope.dst_access;
  return barrier;
}

// One barrier per element 0 to count - 1, in order: `barrier_for(i)` names the
// resource (and an image's layouts), the scope is the same for all.
template <class BarrierFor>
auto barrier_list(size_t count, const BarrierScope& scope, BarrierFor barrier_for) {
  std::vector<std::invoke_result_t<BarrierFor, size_t>> barriers;
  barriers.reserve(count);
  for (size_t i = 0; i < count; ++i) barriers.push_back(with_scope(barrier_for(i), scope));
  return barriers;
}
