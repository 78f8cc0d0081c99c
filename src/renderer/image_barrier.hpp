/*
 * Builds synchronization2 image barriers and records them. image_barrier fills one
 * VkImageMemoryBarrier2 for a single subresource, and pipeline_barrier wraps an array of such
 * barriers in a VkDependencyInfo with no memory or buffer barriers and records it with
 * vkCmdPipelineBarrier2.
 */
#pragma once

#include "renderer/vulkan_functions.hpp"

// A layout transition of one mip level and one array layer, queue family 0 on both sides.
inline VkImageMemoryBarrier2 image_barrier(VkImage image, VkImageAspectFlags aspect, VkPipelineStageFlags2 src_stage,
                                           VkAccessFlags2 src_access, VkPipelineStageFlags2 dst_stage,
                                           VkAccessFlags2 dst_access, VkImageLayout old_layout,
                                           VkImageLayout new_layout) {
  VkImageMemoryBarrier2 barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
  barrier.srcStageMask = src_stage;
  barrier.srcAccessMask = src_access;
  barrier.dstStageMask = dst_stage;
  barrier.dstAccessMask = dst_access;
  barrier.oldLayout = old_layout;
  barrier.newLayout = new_layout;
  // Equal source and destination family indices mean no queue family ownership transfer, so only
  // the layout and access scopes change.
  barrier.srcQueueFamilyIndex = 0;
  barrier.dstQueueFamilyIndex = 0;
  barrier.image = image;
  // Aspect, base mip 0, one mip, base layer 0, one layer; any further mips or layers of the image
  // are not transitioned.
  barrier.subresourceRange = {aspect, 0, 1, 0, 1};
  return barrier;
}

inline void pipeline_barrier(const DeviceFunctions& device, VkCommandBuffer command_buffer,
                             const VkImageMemoryBarrier2* barriers, uint32_t count) {
  VkDependencyInfo dependency{};
  dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
  dependency.imageMemoryBarrierCount = count;
  dependency.pImageMemoryBarriers = barriers;
  device.vkCmdPipelineBarrier2(command_buffer, &dependency);
}
