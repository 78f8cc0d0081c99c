/*
 * Tests how a frame's draw data fills one frame slot. write_frame_constants writes the constants
 * and the material table from the slot's start and leaves the cursor after them. lay_out_draws
 * then appends per-instance transforms, plus a header per primitive on the mesh shader path, and
 * fills the output list with one draw per primitive and run of instances, mirrored instances
 * forming a run of their own. draw_push_constants packs each draw's push words,
 * max_primitive_draws gives the list size to reserve, and out-of-range input or a full slot stops
 * the program.
 */
#include "renderer/draw_data.hpp"

#include "renderer/frame_constants.hpp"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies rather than casts, so a read at any byte offset needs no alignment.
template <class T>
T read_at(const std::vector<std::byte>& bytes, uint32_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// Joins a 64-bit address stored as two 32-bit words, low word first.
uint64_t address_of(const uint32_t (&words)[2]) { return uint64_t(words[0]) | uint64_t(words[1]) << 32; }

TEST(DrawData, PushWordsPackOffsetSlotFlagsAndMaterial) {
  // The byte offset 416 is stored in 4-byte words, 104, in the low 24 bits, with slot 2 above
  // them; material 4095 sits above the 8 flag bits, giving 0xFFF00 | 0x5.
  const DrawPushConstants push = draw_push_constants(416, 2, 99, 0x1'2345'6789ull, 0x5, 4095);
  EXPECT_EQ(push.data_offset_and_slot & 0xFFFFFFu, 104u);
  EXPECT_EQ(push.data_offset_and_slot >> 24, 2u);
  EXPECT_EQ(push.data_offset_and_slot, 104u | 2u << 24);
  EXPECT_EQ(push.vertex_count, 99u);
  EXPECT_EQ(address_of(push.address), 0x1'2345'6789ull);
  EXPECT_EQ(push.flags_and_material, 0xFFF00u | 0x5u);
  EXPECT_EQ(draw_push_constants(0, 0, 0, 0, 0xF, 0).flags_and_material, 0xFu);
  // Material indices get 12 bits, so 4096 trips the assertion.
  EXPECT_DEATH(draw_push_constants(0, 0, 0, 0, 0, 4096), "assertion failed: material_index < 1 << 12");
}

TEST(DrawData, ConstantsAndMaterialsOpenTheSlot) {
  std::vector<std::byte> bytes(FRAME_SLOT_SIZE);
  // The starting cursor of 12345 plays no part: the constants are written from byte 0.
  SlotWriter slot{bytes, 12345};
  FrameConstants constants{};
  constants.fade = 0.5f;
  const std::vector<GpuMaterial> materials = {{1, {2, 3, 4}}, {5, {6, 7, 8}}};
  write_frame_constants(slot, constants, materials);
  // 408 bytes of constants come first, then two 16-byte materials, so the second material's last
  // word sits at 408 + 16 + 12.
  EXPECT_EQ(slot.cursor, 408u + 32u);
  EXPECT_EQ(read_at<float>(bytes, 4), 0.5f);
  EXPECT_EQ(read_at<uint32_t>(bytes, 408), 1u);
  EXPECT_EQ(read_at<uint32_t>(bytes, 408 + 16 + 12), 8u);
  write_frame_constants(slot, constants, {});
  EXPECT_EQ(slot.cursor, 408u);
}

class ThreePrimitivesFiveInstances : public ::testing::Test {
 protected:
  // Every value is derived from p, so each emitted draw can be matched to its own primitive.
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
    // Six nodes, each translated along x by its index; no instance names nodes 2 and 3.
    for (int i = 0; i < 6; ++i) worlds.push_back(glm::translate(glm::mat4(1.0f), glm::vec3(float(i), 0, 0)));
    view_projection = glm::scale(glm::mat4(1.0f), glm::vec3(2, 3, 4));
  }

  std::vector<PrimitiveDraw> lay_out(DrawPath path, const MeshDispatchLimits& limits = {}) {
    // Two leftover entries check that lay_out_draws replaces the list rather than appending to it.
    std::vector<PrimitiveDraw> out(2);  // left from an earlier frame
    lay_out_draws(DrawInputs{path, draws, meshes, InstanceList{instance_nodes, worlds}, view_projection, 1, limits},
                  slot, out);
    return out;
  }

  // The block's entries name these positions of instance_nodes, in block order.
  void expect_transforms_at(uint32_t offset, std::vector<uint32_t> order = {0, 1, 2, 3, 4}) {
    for (uint32_t i = 0; i < order.size(); ++i) {
      // Each InstanceTransform takes 128 bytes: the world matrix, then the model-view-projection
      // matrix.
      const auto entry = read_at<InstanceTransform>(bytes, offset + 128 * i);
      const glm::mat4& world = worlds[instance_nodes[order[i]]];
      EXPECT_EQ(load_matrix(entry.world), world) << "instance " << i << " at " << offset;
      EXPECT_EQ(load_matrix(entry.model_view_projection), view_projection * world);
    }
  }

  std::vector<std::vector<GpuPrimitive>> meshes{1};
  // World matrices by node; the instances name their nodes in any order, one twice.
  std::vector<glm::mat4> worlds;
  std::vector<uint32_t> instance_nodes = {4, 1, 5, 1, 0};
  // One record: mesh 0, instances 0 to 4.
  std::vector<DrawRecord> draws = {{0, 0, 5}};
  glm::mat4 view_projection{1.0f};
  std::vector<std::byte> bytes = std::vector<std::byte>(FRAME_SLOT_SIZE);
  SlotWriter slot{bytes, 456};
};

TEST_F(ThreePrimitivesFiveInstances, IndexedPathSharesOneBlockOfTransforms) {
  const std::vector<PrimitiveDraw> emitted = lay_out(DrawPath::Indexed);
  ASSERT_EQ(emitted.size(), 3u);
  expect_transforms_at(456);
  // All three primitives share the one block at 456: five 128-byte entries end at 1096, and every
  // push points at word 114 with slot 1 in the top byte.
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
  // Each primitive takes a 16-byte header plus its own five transforms, 656 bytes in all, so
  // primitive 1's header sits at 1112.
  const uint32_t stride = 16 + 5 * 128;
  for (uint32_t p = 0; p < 3; ++p) {
    const uint32_t header_offset = 456 + p * stride;
    const auto header = read_at<MeshletDrawHeader>(bytes, header_offset);
    // Four words per meshlet; sixteen per meshlet plus four per auxiliary entry, so primitive 0
    // gives 8 and 32 + 28 = 60.
    EXPECT_EQ(header.meshlet_words, 4u * (2 + p));
    EXPECT_EQ(header.aux_words, 16u * (2 + p) + 4u * 7);
    EXPECT_EQ(address_of(header.buffer_address), meshes[0][p].buffer.device_address);
    expect_transforms_at(header_offset + 16);
    EXPECT_EQ(emitted[p].push.data_offset_and_slot, (header_offset / 4) | 1u << 24);
    // On this path the push address points at the meshlet data: the buffer address plus
    // meshlet_offset.
    EXPECT_EQ(address_of(emitted[p].push.address),
              meshes[0][p].buffer.device_address + meshes[0][p].meshlet_offset);
    EXPECT_EQ(emitted[p].instance_count, 5u);
    EXPECT_EQ(emitted[p].meshlet_count, 2u + p);
    EXPECT_EQ(emitted[p].push.first_meshlet, 0u);
    EXPECT_EQ(emitted[p].push.first_instance, 0u);
    EXPECT_FALSE(emitted[p].mirrored);
  }
  EXPECT_EQ(slot.cursor, 456u + 3 * stride);
}

TEST(DrawData, AWorldMatrixMirrorsWhenItsDeterminantIsNegative) {
  const glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(3, -4, 5));
  EXPECT_FALSE(mirrors(moved));
  EXPECT_FALSE(mirrors(glm::rotate(moved, 2.0f, glm::vec3(1, 2, 3))));
  EXPECT_TRUE(mirrors(glm::scale(moved, glm::vec3(-1, 1, 1))));
  // Two positive scales and one negative one give a negative determinant, however small the
  // negative scale is.
  EXPECT_TRUE(mirrors(glm::scale(glm::mat4(1.0f), glm::vec3(0.5f, 2, -0.01f))));
  EXPECT_FALSE(mirrors(glm::scale(moved, glm::vec3(-1, -1, 1))));  // a half turn
  EXPECT_TRUE(mirrors(glm::scale(moved, glm::vec3(-1, -1, -1))));
  EXPECT_FALSE(mirrors(glm::scale(moved, glm::vec3(0, 1, 1))));  // flat: nothing to turn round
}

// Nodes 1 and 4 mirror (instances 1, 3 and 0), node 5 turns by a half turn
// and keeps the winding (instance 2), node 0 is plain (instance 4).
class MirroredInstances : public ThreePrimitivesFiveInstances {
 protected:
  void SetUp() override {
    // Instance 0 names node 4 and instances 1 and 3 name node 1, so three instances mirror; node
    // 5's two negative scales cancel out.
    ThreePrimitivesFiveInstances::SetUp();
    worlds[1] = glm::scale(worlds[1], glm::vec3(-1, 1, 1));
    worlds[4] = glm::scale(worlds[4], glm::vec3(1, 1, -2));
    worlds[5] = glm::scale(worlds[5], glm::vec3(1, -1, -1));
  }

  // Kept instances in order, then the mirrored ones from the block's end back.
  const std::vector<uint32_t> block_order = {2, 4, 1, 3, 0};
};

TEST_F(MirroredInstances, IndexedPathDrawsTheKeptRunThenTheMirroredRunOfOneBlock) {
  const std::vector<PrimitiveDraw> emitted = lay_out(DrawPath::Indexed);
  // Instances 1 and 3 share node 1, so their entries are identical and their order within the
  // mirrored run does not show.
  expect_transforms_at(456, block_order);
  EXPECT_EQ(slot.cursor, 456u + 5 * 128);
  // Each primitive gets a kept draw of positions 0..1 and a mirrored draw of positions 2..4; all
  // kept draws come first, in primitive order.
  ASSERT_EQ(emitted.size(), 6u);
  for (uint32_t d = 0; d < 6; ++d) {
    SCOPED_TRACE("draw " + std::to_string(d));
    const bool mirrored = d >= 3;
    EXPECT_EQ(emitted[d].primitive, &meshes[0][d % 3]);
    EXPECT_EQ(emitted[d].mirrored, mirrored);
    EXPECT_EQ(emitted[d].push.data_offset_and_slot, (456u / 4) | 1u << 24);
    EXPECT_EQ(emitted[d].push.first_instance, mirrored ? 2u : 0u);
    EXPECT_EQ(emitted[d].instance_count, mirrored ? 3u : 2u);
  }
}

TEST_F(MirroredInstances, MeshShaderPathDrawsBothRunsBehindEachPrimitivesHeader) {
  const std::vector<PrimitiveDraw> emitted = lay_out(DrawPath::MeshShader);
  const uint32_t stride = 16 + 5 * 128;
  for (uint32_t p = 0; p < 3; ++p) expect_transforms_at(456 + p * stride + 16, block_order);
  ASSERT_EQ(emitted.size(), 6u);
  for (uint32_t d = 0; d < 6; ++d) {
    SCOPED_TRACE("draw " + std::to_string(d));
    const bool mirrored = d >= 3;
    EXPECT_EQ(emitted[d].primitive, &meshes[0][d % 3]);
    EXPECT_EQ(emitted[d].mirrored, mirrored);
    // Both runs of a primitive point at that primitive's header, e.g. draw 4 at (456 + 656) / 4 =
    // 278.
    EXPECT_EQ(emitted[d].push.data_offset_and_slot, ((456u + d % 3 * stride) / 4) | 1u << 24);
    EXPECT_EQ(emitted[d].push.first_instance, mirrored ? 2u : 0u);
    EXPECT_EQ(emitted[d].instance_count, mirrored ? 3u : 2u);
    EXPECT_EQ(emitted[d].meshlet_count, 2u + d % 3);
  }
}

TEST_F(MirroredInstances, AllMirroredOrNoneGivesOneRunPerPrimitive) {
  for (const bool all : {true, false}) {
    for (glm::mat4& world : worlds) {
      // Scaling z by -1 negates the determinant, so afterwards either every world mirrors or none
      // does.
      if (mirrors(world) != all) world = glm::scale(world, glm::vec3(1, 1, -1));
    }
    for (const DrawPath path : {DrawPath::Indexed, DrawPath::MeshShader}) {
      // Each layout advances the cursor, so it is reset before each of the four layouts.
      slot.cursor = 456;
      const std::vector<PrimitiveDraw> emitted = lay_out(path);
      ASSERT_EQ(emitted.size(), 3u);
      for (const PrimitiveDraw& draw : emitted) {
        EXPECT_EQ(draw.mirrored, all);
        EXPECT_EQ(draw.push.first_instance, 0u);
        EXPECT_EQ(draw.instance_count, 5u);
      }
    }
  }
}

// Tight limits split each primitive's runs into several dispatches: together
// they draw every meshlet of every instance exactly once, each within the limits.
TEST_F(MirroredInstances, MeshShaderDispatchesStayInTheLimitsAndDrawEveryMeshletOfEveryInstanceOnce) {
  meshes[0][2].meshlet_count = 7;
  // The checks below read these limits as at most 3 meshlets and 2 instances per dispatch, and at
  // most 4 groups in all.
  const MeshDispatchLimits limits{{3, 1, 2}, 4};
  const std::vector<PrimitiveDraw> emitted = lay_out(DrawPath::MeshShader, limits);
  for (uint32_t p = 0; p < 3; ++p) {
    const GpuPrimitive& primitive = meshes[0][p];
    // Across all of this primitive's dispatches, every pair of meshlet and block position must be
    // counted exactly once.
    std::vector<int> drawn(primitive.meshlet_count * 5, 0);  // by meshlet and block position
    for (const PrimitiveDraw& draw : emitted) {
      if (draw.primitive != &primitive) continue;
      EXPECT_LE(draw.meshlet_count, 3u);
      EXPECT_LE(draw.instance_count, 2u);
      EXPECT_LE(draw.meshlet_count * draw.instance_count, 4u);
      EXPECT_GT(draw.meshlet_count * draw.instance_count, 0u);
      for (uint32_t m = 0; m < draw.meshlet_count; ++m) {
        for (uint32_t i = 0; i < draw.instance_count; ++i) {
          const uint32_t position = draw.push.first_instance + i;
          ASSERT_LT(draw.push.first_meshlet + m, primitive.meshlet_count);
          ASSERT_LT(position, 5u);
          // No dispatch crosses the boundary between the kept positions 0..1 and the mirrored
          // ones.
          EXPECT_EQ(draw.mirrored, position >= 2) << "block position " << position;
          ++drawn[(draw.push.first_meshlet + m) * 5 + position];
        }
      }
    }
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 1), std::ptrdiff_t(drawn.size())) << "primitive " << p;
  }
  // The kept runs of all primitives come before the mirrored ones.
  EXPECT_TRUE(std::is_partitioned(emitted.begin(), emitted.end(), [](const PrimitiveDraw& d) { return !d.mirrored; }));
}

// Two meshes shown by five records, each instance by a node of its own. For
// every cut of each record's instances into a kept run of the first `kept`
// and a mirrored run of the rest, on real devices' limits and on tight ones,
// the draws fit a list reserved for the bound, which never grows; the worst
// cut fills it exactly.
TEST(DrawData, EveryCutIntoKeptAndMirroredRunsFitsTheListReservedForTheBound) {
  std::vector<std::vector<GpuPrimitive>> meshes(2);
  for (const uint32_t meshlets : {1u, 2200u, 70000u}) meshes[0].emplace_back().meshlet_count = meshlets;
  meshes[1].emplace_back().meshlet_count = 7;
  // first, count, mesh
  const std::vector<RangeRecord> ranges = {{0, 40, 0, 0}, {40, 1, 1, 0}, {41, 0, 1, 0}, {41, 5, 1, 0}, {46, 3, 0, 0}};
  std::vector<DrawRecord> draws;
  for (const RangeRecord& range : ranges) draws.push_back({range.mesh, range.first, range.count});
  std::vector<uint32_t> instance_nodes(49);
  for (uint32_t i = 0; i < instance_nodes.size(); ++i) instance_nodes[i] = i;
  std::vector<glm::mat4> worlds(instance_nodes.size());
  std::vector<std::byte> bytes(FRAME_SLOT_SIZE);

  // Per-dimension group counts, a total and a flag feed mesh_dispatch_limits; the tight set is
  // built directly.
  const uint32_t nvidia[3] = {4194304, 65535, 65535}, least[3] = {65535, 65535, 65535},
                 lavapipe[3] = {65536, 65536, 65536};
  const struct {
    const char* name;
    MeshDispatchLimits limits;
  } devices[] = {{"NVIDIA", mesh_dispatch_limits(nvidia, 4194304, false)},
                 {"RADV", mesh_dispatch_limits(least, 4194304, false)},
                 {"lavapipe", mesh_dispatch_limits(lavapipe, 4194304, true)},
                 {"tight", MeshDispatchLimits{{1024, 1, 4}, 2048}}};
  for (const DrawPath path : {DrawPath::Indexed, DrawPath::MeshShader}) {
    for (const auto& device : devices) {
      SCOPED_TRACE(std::string(path == DrawPath::Indexed ? "indexed, " : "mesh shaders, ") + device.name);
      const size_t bound = max_primitive_draws(ranges, meshes, path, device.limits);
      std::vector<PrimitiveDraw> out;
      out.reserve(bound);
      // The capacity right after reserving; any growth during layout would change it.
      const size_t capacity = out.capacity();
      size_t largest = 0;
      // kept runs from 0, where every instance mirrors, up to 40, the largest record, where every
      // instance is kept; in between, each record splits into its first kept instances and a
      // mirrored rest.
      for (uint32_t kept = 0; kept <= 40; ++kept) {
        for (const RangeRecord& range : ranges) {
          for (uint32_t i = 0; i < range.count; ++i) {
            worlds[range.first + i] = glm::scale(glm::mat4(1.0f), glm::vec3(i < kept ? 1.0f : -1.0f, 1, 1));
          }
        }
        // A new writer for each cut, so earlier cuts' transforms do not pile up in the slot.
        SlotWriter slot{bytes};
        lay_out_draws(DrawInputs{path, draws, meshes, InstanceList{instance_nodes, worlds}, glm::mat4(1.0f), 0,
                                 device.limits},
                      slot, out);
        EXPECT_LE(out.size(), bound) << kept << " kept";
        EXPECT_EQ(out.capacity(), capacity) << kept << " kept";
        largest = std::max(largest, out.size());
      }
      // At least one cut reaches the bound, so the bound is no larger than needed.
      EXPECT_EQ(largest, bound);
    }
  }
}

TEST_F(ThreePrimitivesFiveInstances, NoDrawsLeaveTheCursorBehindTheMaterials) {
  draws.clear();
  // Both paths clear the two leftover entries and emit nothing.
  EXPECT_TRUE(lay_out(DrawPath::Indexed).empty());
  EXPECT_TRUE(lay_out(DrawPath::MeshShader).empty());
  // The cursor stays where the materials end, since no transforms or headers were written.
  EXPECT_EQ(slot.cursor, 456u);
}

TEST_F(ThreePrimitivesFiveInstances, StopsOnAMeshOrInstanceOutOfRangeAndOnASlotOverflow) {
  draws = {{1, 0, 5}};
  // Only one mesh exists, so mesh 1 is out of range.
  EXPECT_DEATH(lay_out(DrawPath::Indexed), "index out of bounds: draw mesh 1 of 1");
  draws = {{0, 1, 5}};
  // Instances from 1 with a count of 5 would end at 6, past the five instances.
  EXPECT_DEATH(lay_out(DrawPath::Indexed), "index out of bounds: draw instances end past 5");
  draws = {{0, 0, 5}};
  instance_nodes[3] = 6;
  // Six worlds exist, so node 6 is out of range.
  EXPECT_DEATH(lay_out(DrawPath::MeshShader), "index out of bounds: instance node 6 of 6");
  instance_nodes[3] = 1;
  // The indexed block needs 640 bytes, which runs 8 bytes past the slot from here.
  slot.cursor = FRAME_SLOT_SIZE - 5 * 128 + 8;
  EXPECT_DEATH(lay_out(DrawPath::Indexed), "frame slot overflow");
  // Exactly full is fine.
  slot.cursor = FRAME_SLOT_SIZE - 5 * 128;
  lay_out(DrawPath::Indexed);
  EXPECT_EQ(slot.cursor, FRAME_SLOT_SIZE);
  slot.cursor = FRAME_SLOT_SIZE - 8;
  // Eight bytes cannot hold even a primitive's 16-byte header.
  EXPECT_DEATH(lay_out(DrawPath::MeshShader), "frame slot overflow");
}

}  // namespace
