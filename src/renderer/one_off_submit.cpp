/*
 * Records and runs one-off command buffers. begin_one_off opens a one-time-submit recording, and
 * submit_and_wait_idle submits the finished buffer to queue 0 of family 0 and blocks until the
 * device is idle, so staging resources can be freed once it returns.
 */
#include "renderer/one_off_submit.hpp"

#include "renderer/vk_check.hpp"

Result<void> submit_and_wait_idle(const DeviceFunctions& device, VkCommandBuffer command_buffer) {
  VkQueue queue = VK_NULL_HANDLE;
  device.vkGetDeviceQueue(device.handle, 0, 0, &queue);
  VkCommandBufferSubmitInfo command_info{};
  command_info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
  command_info.commandBuffer = command_buffer;
  command_info.deviceMask = 0;
  VkSubmitInfo2 submit{};
  submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
  submit.commandBufferInfoCount = 1;
  submit.pCommandBufferInfos = &command_info;
  VK_CHECK(device.vkQueueSubmit2(queue, 1, &submit, VK_NULL_HANDLE));
  // This waits for all work on the device, not only this submission.
  VK_CHECK(device.vkDeviceWaitIdle(device.handle));
  return {};
}

Result<void> begin_one_off(const DeviceFunctions& device, VkCommandBuffer command_buffer) {
  VkCommandBufferBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  VK_CHECK(device.vkBeginCommandBuffer(command_buffer, &begin));
  return {};
}
