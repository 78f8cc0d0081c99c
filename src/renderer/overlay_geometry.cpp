/*
 * Flattens overlay draw commands into a frame slot and derives their scissors and push constants.
 * pack_overlay walks every list and command in order, skips empty or fully clipped commands, and
 * copies each command's indexed vertices one by one into the slot from an 8-byte-aligned start, so
 * each draw becomes a run of consecutive vertices.
 */
#include "renderer/overlay_geometry.hpp"

#include <algorithm>
#include <cstring>

std::optional<ScissorRect> overlay_scissor(const float (&clip_rect)[4], const OverlayFrame& frame, uint32_t width,
                                           uint32_t height) {
  const float scale_x = frame.framebuffer_scale[0];
  const float scale_y = frame.framebuffer_scale[1];
  // Clip rects are in display coordinates; subtracting display_pos and scaling gives pixels
  // clamped to the target. Example: clip (10, 20, 110, 70), pos 0, scale 2, target 150 x 150 gives
  // x 20 to 150 and y 40 to 140.
  const float x0 = std::max((clip_rect[0] - frame.display_pos[0]) * scale_x, 0.0f);
  const float y0 = std::max((clip_rect[1] - frame.display_pos[1]) * scale_y, 0.0f);
  const float x1 = std::min((clip_rect[2] - frame.display_pos[0]) * scale_x, static_cast<float>(width));
  const float y1 = std::min((clip_rect[3] - frame.display_pos[1]) * scale_y, static_cast<float>(height));
  // Written as !(x1 > x0) so a NaN from a bad scale also counts as empty.
  if (!(x1 > x0) || !(y1 > y0)) return std::nullopt;
  ScissorRect scissor;
  scissor.x = static_cast<int32_t>(x0);
  scissor.y = static_cast<int32_t>(y0);
  scissor.width = static_cast<uint32_t>(x1 - x0);
  scissor.height = static_cast<uint32_t>(y1 - y0);
  // Truncation can still leave a zero size, as for a rect half a pixel wide.
  if (scissor.width == 0 || scissor.height == 0) return std::nullopt;
  return scissor;
}

Result<void> pack_overlay(const OverlayFrame& frame, std::span<std::byte> slot, uint32_t cursor, uint32_t width,
                          uint32_t height, PackedOverlay& packed) {
  packed.draws.clear();
  // Rounds the cursor up to a multiple of 8: 13 becomes 16, 16 stays 16.
  const uint64_t start = (uint64_t{cursor} + 7) & ~uint64_t{7};
  // Clamped so vertex_offset and end stay inside the slot even when the error below is returned.
  packed.vertex_offset = static_cast<uint32_t>(std::min<uint64_t>(start, slot.size()));
  packed.end = packed.vertex_offset;
  if (start > slot.size()) return Error("The overlay's draw data does not fit the frame slot");

  uint64_t at = start;
  uint32_t vertex_number = 0;
  for (const OverlayDrawList& list : frame.lists) {
    for (const OverlayCommand& command : list.commands) {
      if (command.element_count == 0) continue;
      const auto scissor = overlay_scissor(command.clip_rect, frame, width, height);
      if (!scissor) continue;
      if (uint64_t{command.index_offset} + command.element_count > list.indices.size()) {
        return Error("An overlay draw command reads past its index list");
      }
      // Checked before the command's copy, so no byte is written past the slot.
      if (at + uint64_t{command.element_count} * sizeof(OverlayVertex) > slot.size()) {
        return Error("The overlay's draw data does not fit the frame slot");
      }
      for (uint32_t i = 0; i < command.element_count; ++i) {
        const uint64_t vertex = uint64_t{command.vertex_offset} + list.indices[command.index_offset + i];
        if (vertex >= list.vertices.size()) return Error("An overlay index names a vertex past its list");
        std::memcpy(slot.data() + at, &list.vertices[vertex], sizeof(OverlayVertex));
        at += sizeof(OverlayVertex);
      }
      packed.draws.push_back({vertex_number, command.element_count, *scissor, command.texture_index});
      vertex_number += command.element_count;
    }
  }
  packed.end = static_cast<uint32_t>(at);
  return {};
}

OverlayPushConstants overlay_push_constants(uint64_t vertex_address, const OverlayFrame& frame,
                                            uint32_t texture_index) {
  OverlayPushConstants push{};
  store_address(push.vertex_address, vertex_address);
  for (int axis = 0; axis < 2; ++axis) {
    push.scale[axis] = 2.0f / frame.display_size[axis];
    // With pos * scale + translate, display_pos maps to -1 and display_pos + display_size maps to
    // +1.
    push.translate[axis] = -1.0f - frame.display_pos[axis] * push.scale[axis];
  }
  push.texture_index = texture_index;
  return push;
}
