#include "renderer/draw_data.hpp"

#include "renderer/frame_constants.hpp"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cstring>
#include <vector>

namespace {

template <class T>
T read_at(const std::vector<std::byte>& bytes, uint32_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

uint64_t address_of(const uint32_t (&words)[2]) { return uint64_t(words[0]) | uint64_t(words[1]) << 32; }

TEST(DrawData, PushWordsPackOffsetSlotFlagsAndMaterial) {
  const DrawPushConstants push = draw_push_constants(416, 2, 99, 0x1'2345'6789ull, 0x5, 4095);
  EXPECT_EQ(push.data_offset_and_slot & 0xFFFFFFu, 104u);
  EXPECT_EQ(push.data_offset_and_slot >> 24, 2u);
  EXPECT_EQ(push.data_offset_and_slot, 104u | 2u << 24);
  EXPECT_EQ(push.vertex_count, 99u);
  EXPECT_EQ(address_of(push.address), 0x1'2345'6789ull);
  EXPECT_EQ(push.flags_and_material, 0xFFF00u | 0x5u);
  EXPECT_EQ(draw_push_constants(0, 0, 0, 0, 0xF, 0).flags_and_material, 0xFu);
  EXPECT_DEATH(draw_push_constants(0, 0, 0, 0, 0, 4096), "assertion failed: material_index < 1 << 12");
}

TEST(DrawData, ConstantsAndMaterialsOpenTheSlot) {
  std::vector<std::byte> bytes(FRAME_SLOT_SIZE);
  SlotWriter slot{bytes, 12345};
  FrameConstants constants{};
  constants.fade = 0.5f;
  const std::vector<GpuMaterial> materials = {{1, {2, 3, 4}}, {5, {6, 7, 8}}};
  write_frame_constants(slot, constants, materials);
  EXPECT_EQ(slot.cursor, 408u + 32u);
  EXPECT_EQ(read_at<float>(bytes, 4), 0.5f);
  EXPECT_EQ(read_at<uint32_t>(bytes, 408), 1u);
  EXPECT_EQ(read_at<uint32_t>(bytes, 408 + 16 + 12), 8u);
  write_frame_constants(slot, constants, {});
  EXPECT_EQ(slot.cursor, 408u);
}

class ThreePrimitivesFiveInstances : public ::testing::Test {
 protected:
  void SetUp() override {
    for (uint32_t p = 0; p < 3; ++p) {
      GpuPrimitive primitive;
      primitive.buffer.device_address = 0x10000ull * (p + 1);
      primitive.meshlet_offset = 0x100ull * (p + 1);
      primitive.vertex_count = 10 + p;
      primitive.meshlet_count = 2 + p;
      primitive.meshlet_aux_count = 7;
      primitive.attribute_flags = p;
      primitive.material = p;
      meshes[0].push_back(primitive);
    }
    for (int i = 0; i < 6; ++i) worlds.push_back(glm::translate(glm::mat4(1.0f), glm::vec3(float(i), 0, 0)));
    view_projection = glm::scale(glm::mat4(1.0f), glm::vec3(2, 3, 4));
  }

  std::vector<PrimitiveDraw> lay_out(DrawPath path) {
    std::vector<PrimitiveDraw> out(2);  // left from an earlier frame
    lay_out_draws(DrawInputs{path, draws, meshes, InstanceList{instance_nodes, worlds}, view_projection, 1}, slot,
                  out);
    return out;
  }

  void expect_transforms_at(uint32_t offset) {
    for (uint32_t i = 0; i < 5; ++i) {
      const auto entry = read_at<InstanceTransform>(bytes, offset + 128 * i);
      const glm::mat4& world = worlds[instance_nodes[i]];
      EXPECT_EQ(load_matrix(entry.world), world) << "instance " << i << " at " << offset;
      EXPECT_EQ(load_matrix(entry.model_view_projection), view_projection * world);
    }
  }

  std::vector<std::vector<GpuPrimitive>> meshes{1};
  // World matrices by node; the instances name their nodes in any order, one twice.
  std::vector<glm::mat4> worlds;
  std::vector<uint32_t> instance_nodes = {4, 1, 5, 1, 0};
  std::vector<DrawRecord> draws = {{0, 0, 5}};
  glm::mat4 view_projection{1.0f};
  std::vector<std::byte> bytes = std::vector<std::byte>(FRAME_SLOT_SIZE);
  SlotWriter slot{bytes, 456};
};

TEST_F(ThreePrimitivesFiveInstances, IndexedPathSharesOneBlockOfTransforms) {
  const std::vector<PrimitiveDraw> emitted = lay_out(DrawPath::Indexed);
  ASSERT_EQ(emitted.size(), 3u);
  expect_transforms_at(456);
  EXPECT_EQ(slot.cursor, 456u + 5 * 128);
  for (uint32_t p = 0; p < 3; ++p) {
    EXPECT_EQ(emitted[p].primitive, &meshes[0][p]);
    EXPECT_EQ(emitted[p].instance_count, 5u);
    EXPECT_EQ(emitted[p].push.data_offset_and_slot, (456u / 4) | 1u << 24);
    EXPECT_EQ(address_of(emitted[p].push.address), meshes[0][p].buffer.device_address);
    EXPECT_EQ(emitted[p].push.vertex_count, 10u + p);
    EXPECT_EQ(emitted[p].push.flags_and_material, p | p << 8);
  }
}

TEST_F(ThreePrimitivesFiveInstances, MeshShaderPathGivesEachPrimitiveAHeaderAndItsOwnTransforms) {
  const std::vector<PrimitiveDraw> emitted = lay_out(DrawPath::MeshShader);
  ASSERT_EQ(emitted.size(), 3u);
  const uint32_t stride = 16 + 5 * 128;
  for (uint32_t p = 0; p < 3; ++p) {
    const uint32_t header_offset = 456 + p * stride;
    const auto header = read_at<MeshletDrawHeader>(bytes, header_offset);
    EXPECT_EQ(header.meshlet_words, 4u * (2 + p));
    EXPECT_EQ(header.aux_words, 16u * (2 + p) + 4u * 7);
    EXPECT_EQ(address_of(header.buffer_address), meshes[0][p].buffer.device_address);
    expect_transforms_at(header_offset + 16);
    EXPECT_EQ(emitted[p].push.data_offset_and_slot, (header_offset / 4) | 1u << 24);
    EXPECT_EQ(address_of(emitted[p].push.address),
              meshes[0][p].buffer.device_address + meshes[0][p].meshlet_offset);
    EXPECT_EQ(emitted[p].instance_count, 5u);
  }
  EXPECT_EQ(slot.cursor, 456u + 3 * stride);
}

TEST_F(ThreePrimitivesFiveInstances, NoDrawsLeaveTheCursorBehindTheMaterials) {
  draws.clear();
  EXPECT_TRUE(lay_out(DrawPath::Indexed).empty());
  EXPECT_TRUE(lay_out(DrawPath::MeshShader).empty());
  EXPECT_EQ(slot.cursor, 456u);
}

TEST_F(ThreePrimitivesFiveInstances, StopsOnAMeshOrInstanceOutOfRangeAndOnASlotOverflow) {
  draws = {{1, 0, 5}};
  EXPECT_DEATH(lay_out(DrawPath::Indexed), "index out of bounds: draw mesh 1 of 1");
  draws = {{0, 1, 5}};
  EXPECT_DEATH(lay_out(DrawPath::Indexed), "index out of bounds: draw instances end past 5");
  draws = {{0, 0, 5}};
  instance_nodes[3] = 6;
  EXPECT_DEATH(lay_out(DrawPath::MeshShader), "index out of bounds: instance node 6 of 6");
  instance_nodes[3] = 1;
  slot.cursor = FRAME_SLOT_SIZE - 5 * 128 + 8;
  EXPECT_DEATH(lay_out(DrawPath::Indexed), "frame slot overflow");
  // Exactly full is fine.
  slot.cursor = FRAME_SLOT_SIZE - 5 * 128;
  lay_out(DrawPath::Indexed);
  EXPECT_EQ(slot.cursor, FRAME_SLOT_SIZE);
  slot.cursor = FRAME_SLOT_SIZE - 8;
  EXPECT_DEATH(lay_out(DrawPath::MeshShader), "frame slot overflow");
}

}  // namespace
