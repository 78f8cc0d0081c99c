#pragma once

#include "renderer/gpu_model.hpp"

#include <cstdint>
#include <span>
#include <vector>

// The builds of one load share one scratch buffer, each in its own part so
// that no barrier stands between them. Each part starts at a multiple of 256 bytes
// (the device's minimum scratch alignment is not asked).
constexpr uint64_t kScratchAlignment = 256;

uint64_t round_scratch_size(uint64_t size);

struct ScratchLayout {
  std::vector<uint64_t> offsets;  // one per build, in list order
  uint64_t total = 0;
};

// `sizes` are already rounded by round_scratch_size.
ScratchLayout scratch_layout(std::span<const uint64_t> sizes);

// Whole triangles of a primitive's index list.
uint32_t blas_primitive_count(uint32_t index_count);

// The triangle geometry of a primitive: positions at the start of its mesh
// buffer, its indices at index_offset; opaque, no transform. 8-bit indices
// never reach here (the loader widens them to 16 bits).
VkAccelerationStructureGeometryKHR blas_geometry(const GpuPrimitive& primitive);

// One barrier per structure's buffer, in list order: before the builds, from
// nothing to the build's writes; after them, from the build's writes to
// compute-shader reads.
std::vector<VkBufferMemoryBarrier2> blas_barriers_before_build(std::span<const Blas> blases);
std::vector<VkBufferMemoryBarrier2> blas_barriers_after_build(std::span<const Blas> blases);

// The scratch buffer's barrier, which follows the structures' in the first batch.
VkBufferMemoryBarrier2 blas_scratch_barrier(VkBuffer scratch);
