/*
 * Records, submits and presents one frame on queue index 0 of family 0, using the frame slot's
 * command buffer, fence, depth image and constant-buffer slot. The call order is
 * acquire_frame_image, record_frame, submit_and_present: the slot fence is waited on so the slot's
 * earlier work is done, handed to the image acquire, waited on again before submission, then
 * signalled by the submit itself for the slot's next frame. A nullopt from acquire_frame_image or
 * false from submit_and_present means the swapchain is out of date or its surface is lost; other
 * failures are fatal.
 */
#include "renderer/frame_recording.hpp"

#include "common/fatal.hpp"
#include "renderer/descriptor_write.hpp"
#include "renderer/frame_constants.hpp"
#include "renderer/image_barrier.hpp"
#include "renderer/renderer.hpp"
#include "renderer/vk_check.hpp"

#include <optional>
#include <string>

namespace {

// The clear colour of the scene pass: cornflower blue, (99, 148, 237) on
// screen. The pass stores sRGB-encoded colours, so these are screen values.
constexpr VkClearColorValue kClearColor = {{0.39f, 0.58f, 0.93f, 1.0f}};

void check_frame_call(VkResult result, const char* what) {
  // Any result other than VK_SUCCESS is fatal, including positive status codes.
  if (result != VK_SUCCESS) fatal(std::string(what) + ": " + vk_result_name(result));
}

bool swapchain_needs_recreation(VkResult result) {
  // VK_SUBOPTIMAL_KHR is not here: callers go on with a suboptimal image.
  return result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_ERROR_SURFACE_LOST_KHR;
}

void wait_and_reset_fence(const DeviceFunctions& device, VkFence fence) {
  // Waits with no timeout, then resets so the fence can be handed to the next signal.
  check_frame_call(device.vkWaitForFences(device.handle, 1, &fence, VK_TRUE, UINT64_MAX),
                   "Failed to wait for the frame fence");
  check_frame_call(device.vkResetFences(device.handle, 1, &fence), "Failed to reset the frame fence");
}

void bind_descriptor_sets(const Renderer& renderer, VkCommandBuffer command_buffer) {
  // Sets 0 and 1 are bound for both bind points with the one pipeline layout, so the graphics
  // draws and the post-processing dispatch see the same descriptors.
  const VkDescriptorSet sets[] = {renderer.storage_image_set, renderer.texture_set};
  for (VkPipelineBindPoint bind_point : {VK_PIPELINE_BIND_POINT_GRAPHICS, VK_PIPELINE_BIND_POINT_COMPUTE}) {
    renderer.device.vkCmdBindDescriptorSets(command_buffer, bind_point, renderer.pipeline_layout, 0, 2, sets, 0,
                                            nullptr);
  }
}

void begin_scene_pass(const Renderer& renderer, VkCommandBuffer command_buffer, uint32_t frame_slot,
                      uint32_t image_index) {
  const DeviceFunctions& device = renderer.device;
  const VkImage image = renderer.swapchain.images[image_index];
  const GpuImage& depth = renderer.depth_images[frame_slot];
  // Both images start from UNDEFINED, which discards old contents; that is acceptable because both
  // attachments are cleared on load.
  const VkImageMemoryBarrier2 barriers[] = {
      image_barrier(image, VK_IMAGE_ASPECT_COLOR_BIT, VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT, 0,
                    VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT,
                    VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL),
      image_barrier(depth.image, VK_IMAGE_ASPECT_DEPTH_BIT, VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT, 0,
                    VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT, VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                    VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL),
  };
  // The colour image belongs to the acquired swapchain image, the depth image to the frame slot.
  pipeline_barrier(device, command_buffer, barriers, 2);

  const VkExtent2D extent = renderer.swapchain.extent;
  VkRenderingAttachmentInfo color{};
  color.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
  color.imageView = renderer.swapchain.image_views[image_index];
  color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
  color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  color.clearValue.color = kClearColor;
  VkRenderingAttachmentInfo depth_attachment{};
  depth_attachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
  depth_attachment.imageView = depth.view;
  depth_attachment.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
  depth_attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
  // Depth is only needed inside this pass, so it is not stored.
  depth_attachment.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  // Depth clears to 1.0, the far end of the 0..1 range the projection produces.
  depth_attachment.clearValue.depthStencil = {1.0f, 0};
  VkRenderingInfo rendering{};
  rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
  rendering.renderArea = {{0, 0}, extent};
  rendering.layerCount = 1;
  rendering.viewMask = 0;
  rendering.colorAttachmentCount = 1;
  rendering.pColorAttachments = &color;
  rendering.pDepthAttachment = &depth_attachment;
  device.vkCmdBeginRendering(command_buffer, &rendering);

  // Scissor and viewport cover the whole swapchain extent and are set each frame as dynamic state.
  const VkRect2D scissor{{0, 0}, extent};
  device.vkCmdSetScissor(command_buffer, 0, 1, &scissor);
  const VkViewport viewport{0.0f, 0.0f, float(extent.width), float(extent.height), 0.0f, 1.0f};
  device.vkCmdSetViewport(command_buffer, 0, 1, &viewport);
}

VkIndexType index_type(uint8_t index_format) {
  switch (index_format) {
    // Format 1 binds 16-bit indices and 2 binds 32-bit ones; any other value stops the program.
    case 1: return VK_INDEX_TYPE_UINT16;
    case 2: return VK_INDEX_TYPE_UINT32;
    default:
      // The load widens 8-bit indices to 16 bits, so no primitive keeps index format 0.
      fatal("unsupported index format " + std::to_string(index_format));
  }
}

void record_draws(Renderer& renderer, VkCommandBuffer command_buffer, uint32_t frame_slot, const FrameLists& lists,
                  const glm::mat4& view_projection, SlotWriter& slot) {
  const DeviceFunctions& device = renderer.device;
  // Pushes the whole draw constant block at offset 0 for every shader stage.
  const auto push = [&](const DrawPushConstants& constants) {
    device.vkCmdPushConstants(command_buffer, renderer.pipeline_layout, VK_SHADER_STAGE_ALL, 0, sizeof(constants),
                              &constants);
  };
  const DrawInputs inputs{draw_path(renderer),
                          lists.draw_records,
                          renderer.model.meshes,
                          instance_list(lists),
                          view_projection,
                          frame_slot,
                          renderer.mesh_limits};
  std::vector<PrimitiveDraw>& draws = renderer.primitive_draws;
  // Fills draws from the frame's draw records and writes per-draw data into the frame slot through
  // slot.
  lay_out_draws(inputs, slot, draws);
  // The front face is dynamic state: set before the first draw, then only when it changes.
  std::optional<bool> mirrored;
  // mirrored starts empty, so the first draw always sets the front face; a mirrored draw uses
  // clockwise winding.
  const auto face = [&](const PrimitiveDraw& draw) {
    if (mirrored == draw.mirrored) return;
    device.vkCmdSetFrontFace(command_buffer,
                             draw.mirrored ? VK_FRONT_FACE_CLOCKWISE : VK_FRONT_FACE_COUNTER_CLOCKWISE);
    mirrored = draw.mirrored;
  };
  // With mesh shader functions loaded every draw goes through the mesh pipeline; otherwise through
  // the indexed graphics pipeline.
  if (renderer.mesh_fns) {
    device.vkCmdBindPipeline(command_buffer, VK_PIPELINE_BIND_POINT_GRAPHICS, *renderer.mesh_pipeline);
    for (const PrimitiveDraw& draw : draws) {
      face(draw);
      push(draw.push);
      // Launches meshlet_count × 1 × instance_count task groups.
      renderer.mesh_fns->vkCmdDrawMeshTasksEXT(command_buffer, draw.meshlet_count, 1, draw.instance_count);
    }
  } else {
    device.vkCmdBindPipeline(command_buffer, VK_PIPELINE_BIND_POINT_GRAPHICS, renderer.graphics_pipeline);
    for (const PrimitiveDraw& draw : draws) {
      const GpuPrimitive& primitive = *draw.primitive;
      face(draw);
      // The index buffer sits inside the primitive's buffer at index_offset, so it is rebound for
      // each draw.
      device.vkCmdBindIndexBuffer(command_buffer, primitive.buffer.buffer, primitive.index_offset,
                                  index_type(primitive.index_format));
      push(draw.push);
      // Vertex offset and first instance stay 0; instance data reaches the shaders through the
      // push constants.
      device.vkCmdDrawIndexed(command_buffer, primitive.index_count, draw.instance_count, 0, 0, 0);
    }
  }
}

void record_post_processing(const Renderer& renderer, VkCommandBuffer command_buffer, uint32_t frame_slot,
                            uint32_t image_index, uint32_t draw_cursor) {
  const DeviceFunctions& device = renderer.device;
  const VkImage image = renderer.swapchain.images[image_index];
  // Makes the colour writes of the scene pass visible to the compute shader and moves the image to
  // GENERAL for storage reads and writes.
  const VkImageMemoryBarrier2 to_general = image_barrier(
      image, VK_IMAGE_ASPECT_COLOR_BIT, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
      VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT,
      VK_ACCESS_2_SHADER_STORAGE_READ_BIT | VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT,
      VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL);
  pipeline_barrier(device, command_buffer, &to_general, 1);

  device.vkCmdBindPipeline(command_buffer, VK_PIPELINE_BIND_POINT_COMPUTE, renderer.post_processing_pipeline);
  // The compute shader gets one 32-bit word built from the slot cursor left after the draws and
  // the frame slot.
  const uint32_t word = pack_data_offset_and_slot(draw_cursor, frame_slot);
  device.vkCmdPushConstants(command_buffer, renderer.pipeline_layout, VK_SHADER_STAGE_ALL, 0, sizeof(word), &word);
  const DispatchSize groups = post_processing_dispatch(renderer.swapchain.extent.width,
                                                       renderer.swapchain.extent.height);
  // One invocation group per 8 × 8 block of the extent, rounded up.
  device.vkCmdDispatch(command_buffer, groups.x, groups.y, groups.z);

  const VkImageMemoryBarrier2 to_present = image_barrier(
      image, VK_IMAGE_ASPECT_COLOR_BIT, VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT,
      VK_ACCESS_2_SHADER_STORAGE_READ_BIT | VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT,
      VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT, VK_ACCESS_2_MEMORY_READ_BIT, VK_IMAGE_LAYOUT_GENERAL,
      VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
  // Moves the image to PRESENT_SRC once the compute writes are done.
  pipeline_barrier(device, command_buffer, &to_present, 1);
}

// Signals the slot's fence once the queue has caught up, with nothing to run.
void rearm_fence(const Renderer& renderer, VkQueue queue, VkFence fence) {
  VkSubmitInfo2 submit{};
  // An empty submit with the fence signals it after all earlier work on the queue.
  submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
  check_frame_call(renderer.device.vkQueueSubmit2(queue, 1, &submit, fence), "Failed to signal the frame fence");
}

}  // namespace

VkQueue frame_queue(const Renderer& renderer) {
  VkQueue queue = VK_NULL_HANDLE;
  // Always queue 0 of family 0.
  renderer.device.vkGetDeviceQueue(renderer.device.handle, 0, 0, &queue);
  return queue;
}

SlotWriter frame_slot_writer(Renderer& renderer, uint32_t frame_slot) {
  const auto& allocation = renderer.constant_buffer.allocation;
  // Stops the program when the constant buffer has no mapped memory to write into.
  if (!allocation || !allocation->mapped) fatal("the constant buffer is not mapped");
  // Each slot is FRAME_SLOT_SIZE bytes, slot n starting at n × FRAME_SLOT_SIZE; computed in 64
  // bits.
  auto* base = static_cast<std::byte*>(allocation->mapped) + uint64_t(frame_slot) * FRAME_SLOT_SIZE;
  // The writer starts at cursor 0 at the beginning of the slot.
  return SlotWriter{std::span<std::byte>(base, FRAME_SLOT_SIZE), 0};
}

std::optional<uint32_t> acquire_frame_image(Renderer& renderer, VkQueue queue, uint32_t frame_slot) {
  const VkFence fence = renderer.frame_fences[frame_slot];
  // Waiting here ensures the slot's previous submit has finished before its command buffer and
  // constant slot are reused.
  wait_and_reset_fence(renderer.device, fence);
  uint32_t image_index = 0;
  const VkResult acquired = renderer.swapchain.swapchain_fns.vkAcquireNextImageKHR(
      renderer.device.handle, renderer.swapchain.swapchain, UINT64_MAX, VK_NULL_HANDLE, fence, &image_index);
  if (swapchain_needs_recreation(acquired)) {
    // Under the Vulkan rules a failed acquire leaves the fence unsignalled, so it is signalled by
    // an empty submit; otherwise the next wait on this slot would never return.
    rearm_fence(renderer, queue, fence);
    return std::nullopt;
  }
  // VK_SUBOPTIMAL_KHR still delivers an image and is used.
  if (acquired != VK_SUCCESS && acquired != VK_SUBOPTIMAL_KHR) {
    fatal("Failed to acquire a swapchain image: " + vk_result_name(acquired));
  }
  return image_index;
}

void record_frame(Renderer& renderer, uint32_t frame_slot, uint32_t image_index, const FrameLists& lists,
                  const glm::mat4& view_projection, SlotWriter& slot) {
  const DeviceFunctions& device = renderer.device;
  const VkCommandBuffer command_buffer = renderer.command_buffers[frame_slot];
  // Points descriptor array element frame_slot of the storage image set at the acquired image, in
  // the GENERAL layout used by post-processing.
  write_image_descriptor(renderer.device, renderer.storage_image_set, 0, frame_slot, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE,
                         renderer.swapchain.image_views[image_index], VK_IMAGE_LAYOUT_GENERAL);

  VkCommandBufferBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  // Recorded afresh every frame and submitted once.
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  check_frame_call(device.vkBeginCommandBuffer(command_buffer, &begin), "Failed to begin the frame's command buffer");
  bind_descriptor_sets(renderer, command_buffer);

  begin_scene_pass(renderer, command_buffer, frame_slot, image_index);
  // When acceleration-structure functions are loaded no draws are recorded, so the pass only
  // clears.
  if (!renderer.accel_fns) record_draws(renderer, command_buffer, frame_slot, lists, view_projection, slot);
  device.vkCmdEndRendering(command_buffer);

  // slot.cursor is read after record_draws has written the draw data, so the dispatch gets the
  // offset past it.
  record_post_processing(renderer, command_buffer, frame_slot, image_index, slot.cursor);
}

bool submit_and_present(Renderer& renderer, VkQueue queue, uint32_t frame_slot, uint32_t image_index) {
  const DeviceFunctions& device = renderer.device;
  const VkCommandBuffer command_buffer = renderer.command_buffers[frame_slot];
  const VkFence fence = renderer.frame_fences[frame_slot];
  check_frame_call(device.vkEndCommandBuffer(command_buffer), "Failed to end the frame's command buffer");
  // This wait is for the acquire's signal on the same fence; the reset lets the submit below
  // signal it again.
  wait_and_reset_fence(device, fence);

  VkCommandBufferSubmitInfo command_info{};
  command_info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
  command_info.commandBuffer = command_buffer;
  command_info.deviceMask = 0;
  VkSemaphoreSubmitInfo signal{};
  signal.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
  // One present semaphore per swapchain image, so a frame never signals a semaphore that another
  // image's present is still waiting on.
  signal.semaphore = renderer.present_semaphores[image_index];
  signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  VkSubmitInfo2 submit{};
  submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
  submit.commandBufferInfoCount = 1;
  submit.pCommandBufferInfos = &command_info;
  submit.signalSemaphoreInfoCount = 1;
  submit.pSignalSemaphoreInfos = &signal;
  // The submit waits on no semaphore; the fence wait above already covers the image acquire.
  check_frame_call(device.vkQueueSubmit2(queue, 1, &submit, fence), "Failed to submit the frame");

  VkPresentInfoKHR present{};
  present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
  present.waitSemaphoreCount = 1;
  present.pWaitSemaphores = &renderer.present_semaphores[image_index];
  present.swapchainCount = 1;
  present.pSwapchains = &renderer.swapchain.swapchain;
  present.pImageIndices = &image_index;
  const VkResult presented = renderer.swapchain.swapchain_fns.vkQueuePresentKHR(queue, &present);
  // Out of date or surface lost returns false so the caller can recreate the swapchain; suboptimal
  // counts as presented.
  if (swapchain_needs_recreation(presented)) return false;
  if (presented != VK_SUCCESS && presented != VK_SUBOPTIMAL_KHR) {
    fatal("Failed to present the frame: " + vk_result_name(presented));
  }
  return true;
}
