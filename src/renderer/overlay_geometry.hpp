#pragma once

#include "common/result.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "frame_data.h"

// One overlay vertex as Dear ImGui lays out ImDrawVert, and as the overlay
// vertex shader reads it: position, texture coordinate, RGBA8 colour.
struct OverlayVertex {
  float position[2];
  float uv[2];
  uint32_t color;
};
static_assert(sizeof(OverlayVertex) == 20);

// One draw command of a list: `element_count` indices from `index_offset`,
// each counted from `vertex_offset`, clipped to `clip_rect` (x0, y0, x1, y1
// in display coordinates).
struct OverlayCommand {
  float clip_rect[4];
  uint32_t texture_index = 0;
  uint32_t vertex_offset = 0;
  uint32_t index_offset = 0;
  uint32_t element_count = 0;
};

struct OverlayDrawList {
  std::span<const OverlayVertex> vertices;
  std::span<const uint16_t> indices;
  std::vector<OverlayCommand> commands;
};

struct OverlayFrame {
  float display_pos[2] = {0.0f, 0.0f};
  float display_size[2] = {0.0f, 0.0f};
  float framebuffer_scale[2] = {1.0f, 1.0f};
  std::vector<OverlayDrawList> lists;
};

struct ScissorRect {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const ScissorRect&) const = default;
};

// A command's clip rectangle in framebuffer pixels, cut to the extent; none
// when nothing of it is left.
std::optional<ScissorRect> overlay_scissor(const float (&clip_rect)[4], const OverlayFrame& frame, uint32_t width,
                                           uint32_t height);

// One non-indexed draw: `vertex_count` vertices from `first_vertex` of the packed run.
struct OverlayDraw {
  uint32_t first_vertex = 0;
  uint32_t vertex_count = 0;
  ScissorRect scissor;
  uint32_t texture_index = 0;
};

struct PackedOverlay {
  uint32_t vertex_offset = 0;  // byte offset of the first vertex in the slot
  uint32_t end = 0;            // the first byte after the overlay's data
  std::vector<OverlayDraw> draws;
};

// The most bytes the overlay's vertices take in a frame slot: the menu bar
// with the longest track label and either menu open needs well under half of
// it (about 10 KB). A model is loaded only when its draw data leaves this
// much of the slot.
constexpr uint32_t kOverlayReserve = 64 * 1024;

// Writes the overlay's vertices into the frame slot from `cursor` (rounded up
// to 8) in the order the indices name them, one run for the whole frame, so
// that the vertex shader reads them by vertex number and no index buffer is
// needed. Commands clipped away or without indices are left out. Fills
// `packed`, its draws cleared first so that their capacity serves every frame.
// Errors: an index outside its list, or data that would pass the slot's end.
Result<void> pack_overlay(const OverlayFrame& frame, std::span<std::byte> slot, uint32_t cursor, uint32_t width,
                          uint32_t height, PackedOverlay& packed);

struct OverlayLists {
  OverlayFrame frame;
  PackedOverlay packed;
};

// Display coordinates to clip space: scale 2 / size, translate -1 - position x scale.
OverlayPushConstants overlay_push_constants(uint64_t vertex_address, const OverlayFrame& frame,
                                            uint32_t texture_index);
