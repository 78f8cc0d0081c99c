/*
 * Builds bottom-level ray-tracing acceleration structures for every primitive of the loaded model.
 * create_blas sizes one structure through the driver's size query, allocates its storage buffer
 * and creates the structure. build_model_blases collects the structures and lays their scratch
 * needs out in one buffer. record_and_run_builds records every build into command buffer 0 between
 * two barrier batches, submits it and waits. The scratch buffer lives only for that submission,
 * and the new list replaces the model's list only after all builds have succeeded.
 */
#include "model/blas.hpp"

#include "model/blas_layout.hpp"
#include "renderer/gpu_release.hpp"
#include "renderer/one_off_submit.hpp"
#include "renderer/vk_check.hpp"

#include <vector>

namespace {

// Shared by the size query and each build. pGeometries points at the caller's geometry, which must
// outlive every use of the returned info.
VkAccelerationStructureBuildGeometryInfoKHR build_info(const VkAccelerationStructureGeometryKHR& geometry) {
  VkAccelerationStructureBuildGeometryInfoKHR info{};
  info.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
  info.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
  info.flags = VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR;
  info.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
  info.geometryCount = 1;
  info.pGeometries = &geometry;
  return info;
}

void record_buffer_barriers(const DeviceFunctions& device, VkCommandBuffer command_buffer,
                            const std::vector<VkBufferMemoryBarrier2>& barriers) {
  VkDependencyInfo dependency{};
  dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
  // Only buffer barriers are recorded; the vector must stay alive until the call returns, since
  // only its pointer is passed.
  dependency.bufferMemoryBarrierCount = static_cast<uint32_t>(barriers.size());
  dependency.pBufferMemoryBarriers = barriers.data();
  device.vkCmdPipelineBarrier2(command_buffer, &dependency);
}

Result<void> record_and_run_builds(Renderer& renderer, const std::vector<Blas>& blases, const GpuBuffer& scratch,
                                   const ScratchLayout& layout) {
  const DeviceFunctions& device = renderer.device;
  const VkCommandBuffer command_buffer = renderer.command_buffers.at(0);
  if (auto begun = begin_one_off(device, command_buffer); !begun) return begun;

  // The scratch barrier joins the structures' barriers in one batch, so every build finds both its
  // destination and its scratch ready.
  std::vector<VkBufferMemoryBarrier2> before = blas_barriers_before_build(blases);
  before.push_back(blas_scratch_barrier(scratch.buffer));
  record_buffer_barriers(device, command_buffer, before);

  for (size_t i = 0; i < blases.size(); ++i) {
    VkAccelerationStructureBuildGeometryInfoKHR info = build_info(blases[i].geometry);
    info.dstAccelerationStructure = blases[i].handle;
    // Each build starts at its own offset. With rounded sizes 512 and 256, the builds use
    // device_address + 0 and device_address + 512.
    info.scratchData.deviceAddress = scratch.device_address + layout.offsets[i];
    // The zeroed range leaves the primitive, vertex and transform offsets at 0, so indices are
    // read from the start of indexData.
    VkAccelerationStructureBuildRangeInfoKHR range{};
    range.primitiveCount = blases[i].primitive_count;
    // The call takes one array of range pointers per build info; with a single info, one pointer
    // is enough.
    const VkAccelerationStructureBuildRangeInfoKHR* ranges = &range;
    renderer.accel_fns->vkCmdBuildAccelerationStructuresKHR(command_buffer, 1, &info, &ranges);
  }

  record_buffer_barriers(device, command_buffer, blas_barriers_after_build(blases));
  VK_CHECK(device.vkEndCommandBuffer(command_buffer));
  return submit_and_wait_idle(device, command_buffer);
}

}  // namespace

Result<CreatedBlas> create_blas(Renderer& renderer, const GpuPrimitive& primitive) {
  const DeviceFunctions& device = renderer.device;
  GpuAllocator& allocator = *renderer.allocator;
  const AccelerationStructureFunctions& accel_fns = *renderer.accel_fns;
  CreatedBlas created;
  Blas& blas = created.blas;
  blas.geometry = blas_geometry(primitive);
  blas.primitive_count = blas_primitive_count(primitive.index_count);

  const VkAccelerationStructureBuildGeometryInfoKHR info = build_info(blas.geometry);
  VkAccelerationStructureBuildSizesInfoKHR sizes{};
  sizes.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR;
  // The size query reads only the geometry description and the per-geometry primitive count, not
  // the data behind the addresses.
  accel_fns.vkGetAccelerationStructureBuildSizesKHR(device.handle, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR,
                                                    &info, &blas.primitive_count, &sizes);

  auto buffer = allocate_buffer(device, allocator, sizes.accelerationStructureSize,
                                VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR, "BLAS Buffer");
  if (!buffer) return std::move(buffer).error();
  blas.buffer = std::move(*buffer);

  VkAccelerationStructureCreateInfoKHR create_info{};
  create_info.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_CREATE_INFO_KHR;
  create_info.buffer = blas.buffer.buffer;
  create_info.offset = 0;
  create_info.size = sizes.accelerationStructureSize;
  create_info.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
  const VkResult result = accel_fns.vkCreateAccelerationStructureKHR(device.handle, &create_info, nullptr, &blas.handle);
  // The buffer just allocated is freed, so a failed create_blas leaves nothing behind; on success
  // the caller owns both the handle and the buffer.
  if (result != VK_SUCCESS) {
    release_buffer(device, renderer.allocator, blas.buffer);
    return vk_error(result);
  }
  set_debug_name(allocator.debug_names, blas.handle, "BLAS");
  // Rounded here so that the running sums scratch_layout forms stay on 256-byte boundaries.
  created.scratch_size = round_scratch_size(sizes.buildScratchSize);
  return created;
}

Result<void> build_model_blases(Renderer& renderer) {
  // Without acceleration-structure functions ray tracing is off, and the installed list is left as
  // it is.
  if (!renderer.accel_fns) return {};
  std::vector<Blas> blases;
  std::vector<uint64_t> scratch_sizes;
  for (const auto& mesh : renderer.model.meshes) {
    for (const GpuPrimitive& primitive : mesh) {
      auto created = create_blas(renderer, primitive);
      if (!created) {
        // Releases only the structures made by this call; renderer.model.blases is not touched.
        release_blases(renderer, blases);
        return std::move(created).error();
      }
      blases.push_back(created->blas);
      scratch_sizes.push_back(created->scratch_size);
    }
  }

  const ScratchLayout layout = scratch_layout(scratch_sizes);
  // A model without primitives, or whose builds need no scratch memory, has nothing to build.
  if (layout.total > 0) {
    auto scratch = allocate_buffer(renderer.device, *renderer.allocator, layout.total,
                                   VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                                       VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR,
                                   "BLAS Scratch Buffer");
    if (!scratch) {
      release_blases(renderer, blases);
      return std::move(scratch).error();
    }
    Result<void> built = record_and_run_builds(renderer, blases, *scratch, layout);
    // The scratch buffer is freed on both outcomes, after record_and_run_builds has returned.
    release_buffer(renderer.device, renderer.allocator, *scratch);
    if (!built) {
      release_blases(renderer, blases);
      return built;
    }
  }

  // The old structures are released before the assignment, because the move would otherwise drop
  // their handles without freeing them.
  release_blases(renderer, renderer.model.blases);
  renderer.model.blases = std::move(blases);
  return {};
}
