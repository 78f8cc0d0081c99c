/*
 * Writes a single image descriptor by calling vkUpdateDescriptorSets with one write and no copies.
 * The image info lives on the stack only for the call, which reads it before returning.
 */
#pragma once

#include "renderer/vulkan_functions.hpp"

// One image descriptor written in place, no copies.
inline void write_image_descriptor(const DeviceFunctions& device, VkDescriptorSet set, uint32_t binding,
                                   uint32_t element, VkDescriptorType type, VkImageView view, VkImageLayout layout) {
  VkDescriptorImageInfo image_info{};
  image_info.imageView = view;
  image_info.imageLayout = layout;
  VkWriteDescriptorSet write{};
  write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  write.dstSet = set;
  write.dstBinding = binding;
  write.dstArrayElement = element;
  write.descriptorCount = 1;
  write.descriptorType = type;
  write.pImageInfo = &image_info;
  device.vkUpdateDescriptorSets(device.handle, 1, &write, 0, nullptr);
}
