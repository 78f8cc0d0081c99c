/*
 * Release helpers for the loaded model, its bottom-level structures and the frame slots, each
 * passing its records through release_buffer or release_image so that the Vulkan object and its
 * allocation go together.
 */
#include "renderer/gpu_release.hpp"

#include "common/fatal.hpp"

namespace {

void release_blas(Renderer& renderer, Blas& blas) {
  // The destroy function lives in `accel_fns`, so a structure cannot be destroyed without it.
  if (!renderer.accel_fns) fatal("An acceleration structure exists but ray tracing is not enabled");
  renderer.accel_fns->vkDestroyAccelerationStructureKHR(renderer.device.handle, blas.handle, nullptr);
  // The structure is destroyed before the buffer it was built on.
  release_buffer(renderer.device, renderer.allocator, blas.buffer);
}

}  // namespace

void release_model_memory(Renderer& renderer, std::vector<GpuImage>& images,
                          std::vector<std::vector<GpuPrimitive>>& meshes) {
  for (GpuImage& image : images) release_image(renderer.device, renderer.allocator, image);
  for (auto& mesh : meshes) {
    for (GpuPrimitive& primitive : mesh) release_buffer(renderer.device, renderer.allocator, primitive.buffer);
  }
}

void release_blases(Renderer& renderer, std::vector<Blas>& blases) {
  for (Blas& blas : blases) release_blas(renderer, blas);
}

void release_frame_slots(Renderer& renderer) {
  for (auto& slot : renderer.frame_accel_slots) {
    // Empty slots are skipped; present ones are released in place.
    if (slot) release_blas(renderer, *slot);
  }
  for (auto* slots : {&renderer.frame_buffer_slots_a, &renderer.frame_buffer_slots_b}) {
    for (auto& slot : *slots) {
      if (slot) release_buffer(renderer.device, renderer.allocator, *slot);
    }
  }
}
