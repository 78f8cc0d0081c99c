/*
 * Tests the helpers that set up bottom-level acceleration structure builds for Vulkan. They round
 * scratch sizes, place each build's scratch in one shared buffer and count whole triangles. They
 * also fill the triangle geometry from a GPU primitive and make the buffer barriers placed before
 * and after the build.
 */
#include "model/blas_layout.hpp"

#include <gtest/gtest.h>

TEST(BlasScratch, EachBuildGetsItsOwnPartAtAMultipleOf256) {
  // Sizes round up to a multiple of 256: 1000 gives 1024, 256 stays 256, 1 gives 256, and 0 stays
  // 0.
  const uint64_t sizes[] = {round_scratch_size(1000), round_scratch_size(256), round_scratch_size(1)};
  EXPECT_EQ(sizes[0], 1024u);
  EXPECT_EQ(sizes[1], 256u);
  EXPECT_EQ(sizes[2], 256u);
  EXPECT_EQ(round_scratch_size(0), 0u);
  const ScratchLayout layout = scratch_layout(sizes);
  // Offsets are running sums of the rounded sizes: 0, then 1024, then 1024 + 256 = 1280, for a
  // total of 1280 + 256 = 1536.
  EXPECT_EQ(layout.offsets, (std::vector<uint64_t>{0, 1024, 1280}));
  EXPECT_EQ(layout.total, 1536u);
}

TEST(BlasPrimitiveCount, CountsWholeTrianglesOnly) {
  // The count is the index count divided by three, rounded down: 7 gives 2 and 2 gives 0.
  EXPECT_EQ(blas_primitive_count(7), 2u);
  EXPECT_EQ(blas_primitive_count(2), 0u);
  EXPECT_EQ(blas_primitive_count(6), 2u);
}

TEST(BlasGeometry, ReadsPositionsAtTheBufferStartAndIndicesAtTheirOffset) {
  GpuPrimitive primitive;
  // Positions start at the buffer's device address, 12 bytes apart, and indices start index_offset
  // bytes later; maxVertex is the vertex count itself, 40; only the index type follows the format.
  primitive.buffer.device_address = 0x10000;
  primitive.index_offset = 480;
  primitive.vertex_count = 40;
  for (auto [format, type] : {std::pair{IndexFormat::U16, VK_INDEX_TYPE_UINT16},
                              std::pair{IndexFormat::U32, VK_INDEX_TYPE_UINT32}}) {
    primitive.index_format = static_cast<uint8_t>(format);
    const VkAccelerationStructureGeometryKHR geometry = blas_geometry(primitive);
    const auto& triangles = geometry.geometry.triangles;
    EXPECT_EQ(triangles.vertexData.deviceAddress, 0x10000u);
    EXPECT_EQ(triangles.vertexStride, 12u);
    EXPECT_EQ(triangles.vertexFormat, VK_FORMAT_R32G32B32_SFLOAT);
    EXPECT_EQ(triangles.maxVertex, 40u);
    EXPECT_EQ(triangles.indexData.deviceAddress, 0x10000u + 480u);
    EXPECT_EQ(triangles.indexType, type);
    EXPECT_EQ(geometry.flags, VK_GEOMETRY_OPAQUE_BIT_KHR);
  }
}

TEST(BlasBarriers, OnePerStructureInListOrderThenTheScratchInTheFirstBatch) {
  std::vector<Blas> blases(2);
  // The handles are made-up values that are never used with a device; the barriers only copy them.
  // The barriers before the build make each structure's buffer writable by the build, and those
  // after it order the build before compute shader use.
  blases[0].buffer.buffer = reinterpret_cast<VkBuffer>(uintptr_t{0xA});
  blases[1].buffer.buffer = reinterpret_cast<VkBuffer>(uintptr_t{0xB});
  const auto before = blas_barriers_before_build(blases);
  const auto after = blas_barriers_after_build(blases);
  ASSERT_EQ(before.size(), 2u);
  ASSERT_EQ(after.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(before[i].buffer, blases[i].buffer.buffer);
    EXPECT_EQ(before[i].dstAccessMask, VK_ACCESS_2_ACCELERATION_STRUCTURE_WRITE_BIT_KHR);
    EXPECT_EQ(before[i].size, VK_WHOLE_SIZE);
    EXPECT_EQ(after[i].buffer, blases[i].buffer.buffer);
    EXPECT_EQ(after[i].srcStageMask, VK_PIPELINE_STAGE_2_ACCELERATION_STRUCTURE_BUILD_BIT_KHR);
    EXPECT_EQ(after[i].dstStageMask, VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT);
  }
  const VkBufferMemoryBarrier2 scratch = blas_scratch_barrier(reinterpret_cast<VkBuffer>(uintptr_t{0xC}));
  EXPECT_EQ(scratch.dstAccessMask,
            VK_ACCESS_2_ACCELERATION_STRUCTURE_READ_BIT_KHR | VK_ACCESS_2_ACCELERATION_STRUCTURE_WRITE_BIT_KHR);
}
