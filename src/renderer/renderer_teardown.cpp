/*
 * Tears the renderer down in two stages. destroy_renderer waits for the device to go idle, stops
 * the music and destroys the GPU objects roughly in reverse of their creation, finishing with the
 * allocator, the device, the surface and the instance. release_renderer then drops the host-side
 * state the record still holds and unloads the Vulkan loader last. The calls must come in that
 * order: destroy_renderer calls through the Vulkan function tables, and release_renderer ends by
 * unloading the loader. Any allocation still alive when the allocator is destroyed is printed to
 * stderr.
 */
#include "common/fatal.hpp"
#include "renderer/depth_buffers.hpp"
#include "renderer/gpu_release.hpp"
#include "renderer/overlay.hpp"
#include "renderer/renderer.hpp"
#include "renderer/vk_check.hpp"

#include <cstdio>

namespace {

// Never shown in a correct run: every allocation is returned before the allocator goes.
void report_leaks(const std::vector<LiveAllocation>& leaks) {
  // Prints one line per leak with its name and size. The size is cast so it matches %llu whatever
  // integer type it has.
  for (const LiveAllocation& leak : leaks) {
    std::fprintf(stderr, "Leaked GPU allocation: %s (%llu bytes)\n", leak.name.c_str(),
                 static_cast<unsigned long long>(leak.size));
  }
}

}  // namespace

void destroy_renderer(Renderer& renderer) {
  const DeviceFunctions& device = renderer.device;
  const VkDevice handle = device.handle;

  // No submitted work may still use the objects destroyed below. If the wait fails, the program
  // stops rather than destroy objects that may still be in use.
  const VkResult idle = device.vkDeviceWaitIdle(handle);
  if (idle != VK_SUCCESS) fatal("Failed to wait for the device to be idle: " + vk_result_name(idle));

  // If the track fails to stop, the error is only reported and teardown goes on.
  if (renderer.audio_track) {
    auto stopped = renderer.audio_track->stop();
    if (!stopped) std::fprintf(stderr, "Failed to stop audio track: %s\n", stopped.error().message().c_str());
  }

  device.vkDestroyPipeline(handle, renderer.imgui_pipeline, nullptr);
  release_image(device, renderer.allocator, renderer.font_atlas_image);
  // The optional pipelines are destroyed only when they were created. The imgui and
  // post-processing pipelines always exist.
  if (renderer.mesh_pipeline) device.vkDestroyPipeline(handle, *renderer.mesh_pipeline, nullptr);
  if (renderer.primary_visibility_pipeline) {
    device.vkDestroyPipeline(handle, *renderer.primary_visibility_pipeline, nullptr);
  }
  device.vkDestroyPipeline(handle, renderer.post_processing_pipeline, nullptr);

  // Model memory, the per-image frame slots and the model's BLASes all go back through the
  // allocator. That allocator is only torn down further below.
  release_model_memory(renderer, renderer.model.images, renderer.model.meshes);
  release_frame_slots(renderer);
  release_blases(renderer, renderer.model.blases);

  // Destroying a pool frees the set allocated from it, so the two sets are never freed on their
  // own.
  device.vkDestroyDescriptorPool(handle, renderer.texture_pool, nullptr);
  device.vkDestroyDescriptorSetLayout(handle, renderer.texture_set_layout, nullptr);
  device.vkDestroyDescriptorPool(handle, renderer.storage_image_pool, nullptr);
  device.vkDestroyDescriptorSetLayout(handle, renderer.storage_image_set_layout, nullptr);
  // All four samplers are destroyed after the texture layout that holds them as immutable
  // samplers.
  for (VkSampler sampler : renderer.samplers) device.vkDestroySampler(handle, sampler, nullptr);

  release_buffer(device, renderer.allocator, renderer.constant_buffer);
  destroy_sized_images(renderer);

  // The pipeline layout is destroyed only after every pipeline built on it.
  device.vkDestroyPipeline(handle, renderer.graphics_pipeline, nullptr);
  device.vkDestroyPipelineLayout(handle, renderer.pipeline_layout, nullptr);
  device.vkDestroyPipelineCache(handle, renderer.pipeline_cache, nullptr);

  // Vulkan rejects a free of zero command buffers, so the call is skipped when none were
  // allocated. The pool goes after its buffers.
  if (!renderer.command_buffers.empty()) {
    device.vkFreeCommandBuffers(handle, renderer.command_pool, static_cast<uint32_t>(renderer.command_buffers.size()),
                                renderer.command_buffers.data());
  }
  device.vkDestroyCommandPool(handle, renderer.command_pool, nullptr);
  for (VkFence fence : renderer.frame_fences) device.vkDestroyFence(handle, fence, nullptr);
  for (VkSemaphore semaphore : renderer.present_semaphores) device.vkDestroySemaphore(handle, semaphore, nullptr);

  // The views go before the swapchain whose images they view. The images themselves belong to the
  // swapchain and are not destroyed here.
  for (VkImageView view : renderer.swapchain.image_views) device.vkDestroyImageView(handle, view, nullptr);
  renderer.swapchain.swapchain_fns.vkDestroySwapchainKHR(handle, renderer.swapchain.swapchain, nullptr);

  // The allocator goes last among the device objects, after everything allocated from it.
  // destroy_gpu_allocator hands back the allocations still alive so they can be printed.
  if (renderer.allocator) {
    report_leaks(destroy_gpu_allocator(*renderer.allocator));
    renderer.allocator.reset();
  }

  // The device and the surface both belong to the instance, so the instance is destroyed last.
  device.vkDestroyDevice(handle, nullptr);
  renderer.surface_fns.vkDestroySurfaceKHR(renderer.instance.handle, renderer.surface, nullptr);
  renderer.instance.vkDestroyInstance(renderer.instance.handle, nullptr);
}

void release_renderer(Renderer& renderer) {
  renderer.keyboard.current.clear();
  renderer.keyboard.previous.clear();
  // Each optional is released and then emptied, and the context pointer is nulled, so a later pass
  // finds nothing left to release.
  if (renderer.audio_track) {
    renderer.audio_track->release();
    renderer.audio_track.reset();
  }
  if (renderer.audio_device) {
    renderer.audio_device->release();
    renderer.audio_device.reset();
  }
  if (renderer.imgui_context) destroy_overlay_context(renderer.imgui_context);
  renderer.imgui_context = nullptr;

  // These containers only held handles and records whose GPU objects destroy_renderer already
  // destroyed. Emptying them leaves no stale handles in the record.
  renderer.frame_accel_slots.clear();
  renderer.frame_buffer_slots_a.clear();
  renderer.frame_buffer_slots_b.clear();
  renderer.model = Model{};
  renderer.constant_buffer = GpuBuffer{};
  renderer.depth_images.clear();
  // Releasing the compiler a second time would do nothing, because destroy_shader_compiler skips a
  // null handle.
  destroy_shader_compiler(renderer.shader_compiler);
  renderer.command_buffers.clear();
  renderer.frame_fences.clear();
  renderer.present_semaphores.clear();
  renderer.swapchain.images.clear();
  renderer.swapchain.image_views.clear();
  renderer.allocator.reset();
  // The loader is unloaded last, after every step that might still call into Vulkan.
  unload_vulkan_loader(renderer.entry);
}
