/*
 * Tests three overlay helpers: overlay_scissor, which turns an ImGui-style clip rectangle into a
 * framebuffer scissor or nothing; pack_overlay, which writes each command's vertices into a byte
 * slot as one aligned run and lists the draws that cover them; and overlay_push_constants, which
 * splits a vertex address and maps display coordinates to clip space. The small builders below
 * make vertices, commands and frames. read_vertices copies the packed bytes back out, so the tests
 * can check what pack_overlay wrote.
 */
#include "renderer/overlay_geometry.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Every vertex gets the same uv (0.5, 0.25), so only position and color tell vertices apart; the
// packing test reads the color back to see which source vertex landed where.
OverlayVertex vertex(float x, float y, uint32_t color) { return OverlayVertex{{x, y}, {0.5f, 0.25f}, color}; }

// The default clip covers the whole 1280 by 720 framebuffer, so a command built without a clip is
// never cut away.
OverlayCommand command(uint32_t vertex_offset, uint32_t index_offset, uint32_t count,
                       std::initializer_list<float> clip = {0.0f, 0.0f, 1280.0f, 720.0f}) {
  OverlayCommand c;
  // The clip values are left, top, right and bottom, in that order. The first scissor case shows
  // it: {10, 20, 110, 40} gives x 10, y 20, width 100 and height 20.
  std::copy(clip.begin(), clip.end(), c.clip_rect);
  c.vertex_offset = vertex_offset;
  c.index_offset = index_offset;
  c.element_count = count;
  return c;
}

OverlayFrame display(float width, float height) {
  OverlayFrame frame;
  frame.display_size[0] = width;
  frame.display_size[1] = height;
  return frame;
}

std::vector<OverlayVertex> read_vertices(const std::vector<std::byte>& slot, uint32_t offset, size_t count) {
  std::vector<OverlayVertex> vertices(count);
  // memcpy is used rather than a cast because the slot is raw bytes and the offset comes from
  // pack_overlay.
  std::memcpy(vertices.data(), slot.data() + offset, count * sizeof(OverlayVertex));
  return vertices;
}

TEST(OverlayScissor, ClipRectangleIsScaledShiftedAndCutToTheExtent) {
  OverlayFrame frame = display(640.0f, 360.0f);
  struct Case {
    float clip[4];
    std::optional<ScissorRect> scissor;
  };
  const Case cases[] = {
      {{10.0f, 20.0f, 110.0f, 40.0f}, ScissorRect{10, 20, 100, 20}},
      {{-50.0f, -5.0f, 2000.0f, 19.0f}, ScissorRect{0, 0, 1280, 19}},  // cut to the extent
      {{1300.0f, 0.0f, 1400.0f, 10.0f}, std::nullopt},                  // right of the picture
      {{30.0f, 30.0f, 30.0f, 60.0f}, std::nullopt},                     // no width
      {{30.0f, 60.0f, 40.0f, 50.0f}, std::nullopt},                     // upside down
  };
  // In the second case the left edge -50 is cut to 0 and the right edge 2000 to the 1280 extent,
  // giving width 1280. The top edge -5 is cut to 0 and the bottom stays at 19, giving height 19.
  for (const Case& c : cases) EXPECT_EQ(overlay_scissor(c.clip, frame, 1280, 720), c.scissor) << c.clip[0];

  // Display position and framebuffer scale: a window at (100, 50) drawn at twice its size.
  frame.display_pos[0] = 100.0f;
  frame.display_pos[1] = 50.0f;
  frame.framebuffer_scale[0] = frame.framebuffer_scale[1] = 2.0f;
  // Each edge is shifted by the display position and doubled by the scale: (110 - 100) * 2 = 20
  // and (60 - 50) * 2 = 20. The width is (120 - 110) * 2 = 20.
  EXPECT_EQ(overlay_scissor({110.0f, 60.0f, 120.0f, 70.0f}, frame, 1280, 720), (ScissorRect{20, 20, 20, 20}));
}

TEST(PackOverlay, VerticesAreWrittenInIndexOrderAsOneRunBehindTheCursor) {
  const std::vector<OverlayVertex> first_vertices = {vertex(0, 0, 1), vertex(1, 0, 2), vertex(1, 1, 3),
                                                     vertex(0, 1, 4), vertex(9, 9, 5)};
  const std::vector<uint16_t> first_indices = {0, 1, 2, 0, 2, 3, 0, 1, 2};
  const std::vector<OverlayVertex> second_vertices = {vertex(5, 5, 10), vertex(6, 5, 11), vertex(6, 6, 12)};
  const std::vector<uint16_t> second_indices = {2, 1, 0};

  OverlayFrame frame = display(1280.0f, 720.0f);
  frame.lists.push_back({first_vertices, first_indices,
                         {command(0, 0, 6), command(0, 6, 0), command(2, 6, 3, {10, 10, 20, 20})}});
  frame.lists.push_back({second_vertices, second_indices, {command(0, 0, 3, {2000, 0, 2100, 10}), command(0, 0, 3)}});

  std::vector<std::byte> slot(4096, std::byte{0xEE});
  // Draws left from an earlier frame are cleared.
  PackedOverlay packed;
  // Five stale draws are left in place; pack_overlay must replace them, since exactly three are
  // expected afterwards.
  packed.draws.resize(5);
  // The cursor 1001 rounds up to 1008. The 12 written vertices are 6 from the first command, 3
  // from the third and 3 from the last, at 20 bytes each. The 0xEE bytes at 1007 and at end show
  // that nothing is written outside that run.
  const auto laid_out = pack_overlay(frame, slot, 1001, 1280, 720, packed);
  ASSERT_TRUE(laid_out.ok()) << laid_out.error().message;
  EXPECT_EQ(packed.vertex_offset, 1008u);  // 8-byte aligned
  EXPECT_EQ(packed.end, 1008u + 12u * 20u);
  EXPECT_EQ(slot[1007], std::byte{0xEE});
  EXPECT_EQ(slot[packed.end], std::byte{0xEE});

  // The empty command and the clipped-away one draw nothing and write nothing.
  ASSERT_EQ(packed.draws.size(), 3u);
  EXPECT_EQ(packed.draws[0].first_vertex, 0u);
  EXPECT_EQ(packed.draws[0].vertex_count, 6u);
  EXPECT_EQ(packed.draws[1].first_vertex, 6u);
  EXPECT_EQ(packed.draws[1].vertex_count, 3u);
  EXPECT_EQ(packed.draws[1].scissor, (ScissorRect{10, 10, 10, 10}));
  // The second list's first command is skipped because its clip lies right of the framebuffer. Its
  // second command starts at vertex 9, right after the 6 + 3 before it.
  EXPECT_EQ(packed.draws[2].first_vertex, 9u);

  std::vector<uint32_t> colors;
  for (const OverlayVertex& v : read_vertices(slot, packed.vertex_offset, 12)) colors.push_back(v.color);
  // The third command counts its indices from vertex 2 of its list.
  const std::vector<uint32_t> expected = {1, 2, 3, 1, 3, 4, 3, 4, 5, 12, 11, 10};
  // Indices 0,1,2,0,2,3 give colors 1,2,3,1,3,4. The third command's indices 0,1,2, shifted by its
  // vertex offset 2, pick colors 3,4,5. The second list's indices 2,1,0 give 12,11,10.
  EXPECT_EQ(colors, expected);
  const OverlayVertex last = read_vertices(slot, packed.vertex_offset, 12)[11];
  EXPECT_EQ(last.position[0], 5.0f);
  EXPECT_EQ(last.uv[1], 0.25f);
}

TEST(PackOverlay, RefusesDataPastTheSlotAndIndicesPastTheirList) {
  const std::vector<OverlayVertex> vertices = {vertex(0, 0, 1), vertex(1, 0, 2), vertex(1, 1, 3)};
  const std::vector<uint16_t> indices = {0, 1, 2};
  OverlayFrame frame = display(100.0f, 100.0f);
  frame.lists.push_back({vertices, indices, {command(0, 0, 3)}});

  // The three vertices take 60 bytes. At cursor 64 they end at exactly 124. Cursor 65 aligns to 72
  // and would end at 132, and cursor 200 starts past the slot.
  std::vector<std::byte> slot(64 + 60);
  PackedOverlay packed;
  EXPECT_TRUE(pack_overlay(frame, slot, 64, 100, 100, packed).ok());  // exactly fills the slot
  EXPECT_FALSE(pack_overlay(frame, slot, 65, 100, 100, packed).ok());
  EXPECT_FALSE(pack_overlay(frame, slot, 200, 100, 100, packed).ok());

  std::vector<std::byte> roomy(4096);
  frame.lists[0].commands = {command(1, 0, 3)};  // index 2 + vertex offset 1 is past the list
  EXPECT_FALSE(pack_overlay(frame, roomy, 0, 100, 100, packed).ok());
  frame.lists[0].commands = {command(0, 1, 3)};  // indices 1 to 3 of three
  EXPECT_FALSE(pack_overlay(frame, roomy, 0, 100, 100, packed).ok());
}

TEST(OverlayPushConstants, MapDisplayCoordinatesToClipSpace) {
  OverlayFrame frame = display(1280.0f, 720.0f);
  frame.display_pos[0] = 10.0f;
  frame.display_pos[1] = 20.0f;
  // The 64-bit address is split into a low word 0x34567890 and a high word 0x12. Scale and
  // translate send the display's left edge (x 10) to -1 and its right edge (x 10 + 1280) to 1.
  const OverlayPushConstants push = overlay_push_constants(0x0000'0012'3456'7890ull, frame, 0);
  EXPECT_EQ(push.vertex_address[0], 0x34567890u);
  EXPECT_EQ(push.vertex_address[1], 0x12u);
  EXPECT_EQ(push.texture_index, 0u);
  auto clip = [&](int axis, float value) { return value * push.scale[axis] + push.translate[axis]; };
  EXPECT_FLOAT_EQ(clip(0, 10.0f), -1.0f);  // the display's top left corner
  EXPECT_FLOAT_EQ(clip(1, 20.0f), -1.0f);
  EXPECT_FLOAT_EQ(clip(0, 1290.0f), 1.0f);
  EXPECT_FLOAT_EQ(clip(1, 740.0f), 1.0f);  // downwards, as Vulkan's clip space
}

}  // namespace
