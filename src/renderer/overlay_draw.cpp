/*
 * Draws the current Dear ImGui frame over the finished swapchain image. record_overlay renders
 * ImGui, copies its draw lists into the renderer's reusable OverlayFrame, and has pack_overlay
 * flatten the indexed geometry into the frame slot after slot.cursor. It then moves the image to
 * colour-attachment layout, records one non-indexed draw per packed command and returns the image
 * to present layout. No vertex buffer is bound; the vertices are reached through a device address
 * passed in push constants.
 */
#include "renderer/overlay_draw.hpp"

#include "common/fatal.hpp"
#include "renderer/image_barrier.hpp"
#include "renderer/overlay_geometry.hpp"
#include "renderer/renderer.hpp"

#include <imgui.h>

#include <cstddef>

// OverlayVertex spans are laid straight over ImGui's vertex memory below, so both layouts must
// match field for field, and indices must be 16-bit.
static_assert(sizeof(ImDrawVert) == sizeof(OverlayVertex));
static_assert(offsetof(ImDrawVert, pos) == offsetof(OverlayVertex, position));
static_assert(offsetof(ImDrawVert, uv) == offsetof(OverlayVertex, uv));
static_assert(offsetof(ImDrawVert, col) == offsetof(OverlayVertex, color));
static_assert(sizeof(ImDrawIdx) == sizeof(uint16_t));

namespace {

// Refills `frame` in place: the lists keep their command capacity from frame
// to frame, and only a change in the number of ImGui's lists (a menu opening)
// sizes them anew.
void fill_overlay_frame(const ImDrawData& data, OverlayFrame& frame) {
  frame.display_pos[0] = data.DisplayPos.x;
  frame.display_pos[1] = data.DisplayPos.y;
  frame.display_size[0] = data.DisplaySize.x;
  frame.display_size[1] = data.DisplaySize.y;
  frame.framebuffer_scale[0] = data.FramebufferScale.x;
  frame.framebuffer_scale[1] = data.FramebufferScale.y;
  frame.lists.resize(static_cast<size_t>(data.CmdListsCount));
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& source = *data.CmdLists[n];
    OverlayDrawList& list = frame.lists[static_cast<size_t>(n)];
    list.commands.clear();
    // Same layout, checked above.
    list.vertices = {reinterpret_cast<const OverlayVertex*>(source.VtxBuffer.Data),
                     static_cast<size_t>(source.VtxBuffer.Size)};
    // These spans alias ImGui's own buffers, so frame is usable only until ImGui next rebuilds its
    // draw lists.
    list.indices = {source.IdxBuffer.Data, static_cast<size_t>(source.IdxBuffer.Size)};
    for (const ImDrawCmd& command : source.CmdBuffer) {
      // The menu bar sets no callbacks.
      if (command.UserCallback) continue;
      OverlayCommand out;
      out.clip_rect[0] = command.ClipRect.x;
      out.clip_rect[1] = command.ClipRect.y;
      out.clip_rect[2] = command.ClipRect.z;
      out.clip_rect[3] = command.ClipRect.w;
      // Texture ids carry descriptor indices, not pointers, so the cast recovers the element of
      // texture_set binding 1 (0 for the atlas).
      out.texture_index = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(command.TextureId));
      out.vertex_offset = command.VtxOffset;
      out.index_offset = command.IdxOffset;
      out.element_count = command.ElemCount;
      list.commands.push_back(out);
    }
  }
}

void record_draws(const Renderer& renderer, VkCommandBuffer command_buffer, VkImageView view, VkExtent2D extent,
                  const OverlayFrame& frame, const PackedOverlay& packed, uint64_t vertex_address) {
  const DeviceFunctions& device = renderer.device;
  VkRenderingAttachmentInfo color{};
  color.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
  color.imageView = view;
  color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  color.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;  // over the finished picture
  color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  VkRenderingInfo rendering{};
  rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
  rendering.renderArea = {{0, 0}, extent};
  rendering.layerCount = 1;
  rendering.colorAttachmentCount = 1;
  rendering.pColorAttachments = &color;
  device.vkCmdBeginRendering(command_buffer, &rendering);

  device.vkCmdBindPipeline(command_buffer, VK_PIPELINE_BIND_POINT_GRAPHICS, renderer.imgui_pipeline);
  // The viewport covers the whole swapchain image; per-draw clipping comes from the scissor set by
  // pack_overlay.
  const VkViewport viewport{0.0f, 0.0f, static_cast<float>(extent.width), static_cast<float>(extent.height), 0.0f,
                            1.0f};
  device.vkCmdSetViewport(command_buffer, 0, 1, &viewport);
  for (const OverlayDraw& draw : packed.draws) {
    const OverlayPushConstants push = overlay_push_constants(vertex_address, frame, draw.texture_index);
    // Constants are pushed per draw because texture_index can change; the address and display
    // transform are the same for the whole frame.
    device.vkCmdPushConstants(command_buffer, renderer.pipeline_layout, VK_SHADER_STAGE_ALL, 0, sizeof push, &push);
    const VkRect2D scissor{{draw.scissor.x, draw.scissor.y}, {draw.scissor.width, draw.scissor.height}};
    device.vkCmdSetScissor(command_buffer, 0, 1, &scissor);
    // Non-indexed: pack_overlay already expanded the indices into consecutive vertices, so
    // first_vertex counts OverlayVertex entries from vertex_address.
    device.vkCmdDraw(command_buffer, draw.vertex_count, 1, draw.first_vertex, 0);
  }
  device.vkCmdEndRendering(command_buffer);
}

}  // namespace

void record_overlay(Renderer& renderer, uint32_t frame_slot, uint32_t image_index, SlotWriter& slot) {
  ImGui::SetCurrentContext(renderer.imgui_context);
  ImGui::Render();
  const ImDrawData* data = ImGui::GetDrawData();
  // A minimised window gives a zero display size; nothing is recorded and the image stays as the
  // frame left it.
  if (!data || data->DisplaySize.x <= 0.0f || data->DisplaySize.y <= 0.0f) return;

  const VkExtent2D extent = renderer.swapchain.extent;
  OverlayFrame& frame = renderer.overlay_lists.frame;
  PackedOverlay& packed = renderer.overlay_lists.packed;
  fill_overlay_frame(*data, frame);
  auto laid_out = pack_overlay(frame, slot.bytes, slot.cursor, extent.width, extent.height, packed);
  // Slot overflow or out-of-range indices end the program instead of dropping the overlay.
  if (!laid_out) fatal("Failed to lay out the overlay: " + laid_out.error().chain());
  // When every command is empty or clipped away, no barriers are recorded and the image stays in
  // PRESENT_SRC_KHR.
  if (packed.draws.empty()) return;
  // The cursor only moves when something was packed; packed.end covers the aligned start plus
  // every copied vertex.
  slot.cursor = packed.end;

  const DeviceFunctions& device = renderer.device;
  const VkCommandBuffer command_buffer = renderer.command_buffers[frame_slot];
  const VkImage image = renderer.swapchain.images[image_index];
  // The source scope is compute storage writes, so the overlay's LOAD sees the finished picture.
  const VkImageMemoryBarrier2 to_attachment = image_barrier(
      image, VK_IMAGE_ASPECT_COLOR_BIT, VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT,
      VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
      VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
      VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  pipeline_barrier(device, command_buffer, &to_attachment, 1);

  // Example: slot 1 with vertex_offset 4096 gives the buffer address plus FRAME_SLOT_SIZE plus
  // 4096, the first packed vertex of this frame.
  const uint64_t vertex_address =
      renderer.constant_buffer.device_address + uint64_t(frame_slot) * FRAME_SLOT_SIZE + packed.vertex_offset;
  record_draws(renderer, command_buffer, renderer.swapchain.image_views[image_index], extent, frame, packed,
               vertex_address);

  const VkImageMemoryBarrier2 to_present = image_barrier(
      image, VK_IMAGE_ASPECT_COLOR_BIT, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
      VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT, VK_ACCESS_2_NONE,
      VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
  pipeline_barrier(device, command_buffer, &to_present, 1);
}
