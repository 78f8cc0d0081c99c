/*
 * Computes what the BLAS builds need without touching the device: scratch sizes rounded to 256
 * bytes and packed into offsets, each primitive's triangle geometry, and the buffer barriers
 * placed around the builds. Each barrier starts as a whole-buffer barrier and takes its stage and
 * access masks from one BarrierScope, through barrier_list or with_scope.
 */
#include "model/blas_layout.hpp"

#include "renderer/barrier_list.hpp"

namespace {

VkBufferMemoryBarrier2 whole_buffer_barrier(VkBuffer buffer) {
  VkBufferMemoryBarrier2 barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2;
  // Equal source and destination queue families mean no ownership transfer. Offset 0 with
  // VK_WHOLE_SIZE covers the entire buffer.
  barrier.srcQueueFamilyIndex = 0;
  barrier.dstQueueFamilyIndex = 0;
  barrier.buffer = buffer;
  barrier.offset = 0;
  barrier.size = VK_WHOLE_SIZE;
  return barrier;
}

// Top-of-pipe with no access means nothing earlier has to be waited for or made visible before the
// builds write.
constexpr BarrierScope kBeforeBuild{VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT, VK_ACCESS_2_NONE,
                                    VK_PIPELINE_STAGE_2_ACCELERATION_STRUCTURE_BUILD_BIT_KHR,
                                    VK_ACCESS_2_ACCELERATION_STRUCTURE_WRITE_BIT_KHR};
constexpr BarrierScope kAfterBuild{VK_PIPELINE_STAGE_2_ACCELERATION_STRUCTURE_BUILD_BIT_KHR,
                                   VK_ACCESS_2_ACCELERATION_STRUCTURE_WRITE_BIT_KHR,
                                   VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT,
                                   VK_ACCESS_2_ACCELERATION_STRUCTURE_READ_BIT_KHR};
// The builds read and write their scratch parts.
constexpr BarrierScope kScratchBeforeBuild{
    VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT, VK_ACCESS_2_NONE, VK_PIPELINE_STAGE_2_ACCELERATION_STRUCTURE_BUILD_BIT_KHR,
    VK_ACCESS_2_ACCELERATION_STRUCTURE_READ_BIT_KHR | VK_ACCESS_2_ACCELERATION_STRUCTURE_WRITE_BIT_KHR};

}  // namespace

// Adds 255, then clears the low 8 bits, which works because 256 is a power of two. So 0 gives 0, 1
// and 256 give 256, and 257 gives 512.
uint64_t round_scratch_size(uint64_t size) { return (size + kScratchAlignment - 1) & ~(kScratchAlignment - 1); }

// Each offset is the sum of the sizes before it. Sizes 512, 256 and 768 give offsets 0, 512 and
// 768 and a total of 1536; an empty list gives total 0.
ScratchLayout scratch_layout(std::span<const uint64_t> sizes) {
  ScratchLayout layout;
  layout.offsets.reserve(sizes.size());
  for (uint64_t size : sizes) {
    layout.offsets.push_back(layout.total);
    layout.total += size;
  }
  return layout;
}

// Integer division drops a trailing partial triangle: 7 indices give 2 triangles.
uint32_t blas_primitive_count(uint32_t index_count) { return index_count / 3; }

VkAccelerationStructureGeometryKHR blas_geometry(const GpuPrimitive& primitive) {
  VkAccelerationStructureGeometryKHR geometry{};
  geometry.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
  geometry.geometryType = VK_GEOMETRY_TYPE_TRIANGLES_KHR;
  geometry.flags = VK_GEOMETRY_OPAQUE_BIT_KHR;
  VkAccelerationStructureGeometryTrianglesDataKHR& triangles = geometry.geometry.triangles;
  triangles.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR;
  triangles.vertexFormat = VK_FORMAT_R32G32B32_SFLOAT;
  triangles.vertexData.deviceAddress = primitive.buffer.device_address;
  // Three 32-bit floats per vertex with no gap, matching the format above, so the positions must
  // lie tightly packed.
  triangles.vertexStride = 12;
  triangles.maxVertex = primitive.vertex_count;
  // Any format other than U16 is read as 32-bit indices.
  triangles.indexType =
      primitive.index_format == static_cast<uint8_t>(IndexFormat::U16) ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32;
  // The indices lie in the same buffer, index_offset bytes after the positions.
  triangles.indexData.deviceAddress = primitive.buffer.device_address + primitive.index_offset;
  // A null address means the build applies no per-geometry transform.
  triangles.transformData.deviceAddress = 0;
  return geometry;
}

std::vector<VkBufferMemoryBarrier2> blas_barriers_before_build(std::span<const Blas> blases) {
  return barrier_list(blases.size(), kBeforeBuild,
                      [&](size_t i) { return whole_buffer_barrier(blases[i].buffer.buffer); });
}

std::vector<VkBufferMemoryBarrier2> blas_barriers_after_build(std::span<const Blas> blases) {
  return barrier_list(blases.size(), kAfterBuild,
                      [&](size_t i) { return whole_buffer_barrier(blases[i].buffer.buffer); });
}

VkBufferMemoryBarrier2 blas_scratch_barrier(VkBuffer scratch) {
  return with_scope(whole_buffer_barrier(scratch), kScratchBeforeBuild);
}
