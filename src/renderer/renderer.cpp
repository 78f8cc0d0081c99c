/*
 * Builds a Renderer step by step from an SDL window. The steps run in order: the Vulkan loader and
 * instance, a physical device and the window surface, and the device with its optional mesh-shader
 * and ray-tracing groups. Then come the allocator, the swapchain, per-image synchronisation and
 * command buffers, shaders and pipelines, depth buffers, the overlay, audio and the keyboard
 * record. The swapchain's image count sizes every per-image array that follows. Each step either
 * fills fields of the Renderer or returns its error at once, and create_renderer then releases the
 * overlay context and the shader compiler before passing the error on.
 */
#include "renderer/renderer.hpp"

#include "common/fatal.hpp"
#include "renderer/depth_buffers.hpp"
#include "renderer/overlay.hpp"
#include "renderer/pipelines.hpp"
#include "renderer/shader_interface.hpp"
#include "renderer/specialization_data.hpp"
#include "renderer/vk_check.hpp"
#include "renderer/vulkan_device.hpp"
#include "renderer/window_surface.hpp"

#include <SDL.h>

namespace {

// Makes one fence and one present semaphore per swapchain image, pushed in index order. The fences
// start signalled, so the first wait on each one returns at once, before any work has been
// submitted with it.
Result<void> create_frame_sync(Renderer& renderer, uint32_t image_count) {
  const DeviceFunctions& device = renderer.device;
  for (uint32_t index = 0; index < image_count; ++index) {
    VkFenceCreateInfo fence_info{};
    fence_info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    fence_info.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    VkFence fence = VK_NULL_HANDLE;
    VK_CHECK(device.vkCreateFence(device.handle, &fence_info, nullptr, &fence));
    set_debug_name(renderer.debug_names, fence, "Frame Fence " + std::to_string(index));
    renderer.frame_fences.push_back(fence);
  }
  for (uint32_t index = 0; index < image_count; ++index) {
    VkSemaphoreCreateInfo semaphore_info{};
    semaphore_info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkSemaphore semaphore = VK_NULL_HANDLE;
    VK_CHECK(device.vkCreateSemaphore(device.handle, &semaphore_info, nullptr, &semaphore));
    set_debug_name(renderer.debug_names, semaphore, "Present Semaphore " + std::to_string(index));
    renderer.present_semaphores.push_back(semaphore);
  }
  return {};
}

Result<VkCommandPool> create_command_pool(const DeviceFunctions& device, const DebugNames& debug_names) {
  VkCommandPoolCreateInfo pool_info{};
  pool_info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  // Lets each command buffer be reset on its own, so one buffer can be recorded again without
  // resetting the whole pool.
  pool_info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  // Buffers from this pool can be submitted only to queues of family 0, so the device's queue must
  // come from that family.
  pool_info.queueFamilyIndex = 0;
  VkCommandPool pool = VK_NULL_HANDLE;
  VK_CHECK(device.vkCreateCommandPool(device.handle, &pool_info, nullptr, &pool));
  set_debug_name(debug_names, pool, "Command Pool");
  return pool;
}

// One primary buffer per swapchain image. A failed allocation goes to fatal rather than into a
// result, which is why this returns a plain vector.
std::vector<VkCommandBuffer> allocate_command_buffers(const DeviceFunctions& device, VkCommandPool pool,
                                                      uint32_t count, const DebugNames& debug_names) {
  VkCommandBufferAllocateInfo allocate_info{};
  allocate_info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  allocate_info.commandPool = pool;
  allocate_info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  allocate_info.commandBufferCount = count;
  std::vector<VkCommandBuffer> buffers(count);
  const VkResult result = device.vkAllocateCommandBuffers(device.handle, &allocate_info, buffers.data());
  if (result != VK_SUCCESS) fatal("Failed to allocate command buffers: " + vk_result_name(result));
  for (uint32_t index = 0; index < count; ++index) {
    set_debug_name(debug_names, buffers[index], "Command Buffer " + std::to_string(index));
  }
  return buffers;
}

// What one mesh-task draw may launch on this device.
MeshDispatchLimits read_mesh_dispatch_limits(const InstanceFunctions& instance, VkPhysicalDevice physical_device) {
  // The mesh-shader properties are chained behind Properties2 through pNext, so a single query
  // fills both. The per-dimension and total work-group caps, and whether the device is a CPU
  // implementation, go to mesh_dispatch_limits.
  VkPhysicalDeviceMeshShaderPropertiesEXT mesh{};
  mesh.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MESH_SHADER_PROPERTIES_EXT;
  VkPhysicalDeviceProperties2 properties{};
  properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
  properties.pNext = &mesh;
  instance.vkGetPhysicalDeviceProperties2(physical_device, &properties);
  return mesh_dispatch_limits(mesh.maxMeshWorkGroupCount, mesh.maxMeshWorkGroupTotalCount,
                              properties.properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU);
}

// What a failed construction still holds besides Vulkan objects.
void abandon_construction(Renderer& renderer) {
  // The context is destroyed only when one was made, and the field is nulled so that no later code
  // sees a destroyed context.
  if (renderer.imgui_context) destroy_overlay_context(renderer.imgui_context);
  renderer.imgui_context = nullptr;
  destroy_shader_compiler(renderer.shader_compiler);
}

// Fills `r` in place, so after an early return the Renderer still holds every handle made so far.
Result<void> build_renderer(Renderer& r, SDL_Window* window, const RendererOptions& options) {
  // The loader.
  auto loader = load_vulkan_loader();
  if (!loader) return std::move(loader).error();
  r.entry = *loader;

  // The instance, with the window surface's extensions and the debug group.
  auto surface_extensions = window_surface_extensions(window);
  if (!surface_extensions) {
    return Error("Failed to enumerate Vulkan window surface extensions", surface_extensions.error());
  }
  // Set by instance_extension_list when the debug group is among the instance extensions. It
  // decides whether the debug-utils table is loaded, and through that whether objects get names.
  bool debug_utils_enabled = false;
  auto instance_extensions = instance_extension_list(r.entry, *surface_extensions, debug_utils_enabled);
  if (!instance_extensions) return std::move(instance_extensions).error();
  auto instance = create_instance(r.entry, *instance_extensions);
  if (!instance) return std::move(instance).error();
  auto instance_fns = load_instance_functions(r.entry, *instance);
  if (!instance_fns) return std::move(instance_fns).error();
  r.instance = *instance_fns;
  if (debug_utils_enabled) {
    auto debug_utils = load_debug_utils_functions(r.entry, r.instance.handle);
    if (!debug_utils) return std::move(debug_utils).error();
    r.debug_utils = *debug_utils;
  }

  // The physical device.
  auto physical_device = choose_physical_device(r.instance, options.device_index);
  if (!physical_device) return std::move(physical_device).error();
  r.physical_device = *physical_device;

  // The window surface.
  auto surface_fns = load_surface_functions(r.entry, r.instance.handle);
  if (!surface_fns) return std::move(surface_fns).error();
  r.surface_fns = *surface_fns;
  auto surface = create_window_surface(r.entry, r.instance.handle, window);
  if (!surface) return std::move(surface).error();
  r.surface = *surface;

  // The device, with the allowed extension groups.
  auto setup = create_device(r.instance, r.physical_device, options.allow_mesh_shaders, options.allow_raytracing);
  if (!setup) return std::move(setup).error();
  auto device_fns = load_device_functions(r.instance, setup->device);
  if (!device_fns) return std::move(device_fns).error();
  r.device = *device_fns;
  // DebugNames gets the device and the naming function only when the debug-utils table was loaded,
  // and every later set_debug_name call receives this value.
  if (r.debug_utils) r.debug_names = DebugNames{r.device.handle, r.debug_utils->vkSetDebugUtilsObjectNameEXT};
  const DeviceFunctions& device = r.device;

  // The GPU memory allocator.
  r.allocator = create_gpu_allocator(r.instance, r.physical_device, device, r.debug_names);

  // The swapchain, sized like the window when the surface leaves the size open.
  int window_width = 0;
  int window_height = 0;
  // Uses the size in pixels rather than the window size, since the two can differ on high-density
  // displays.
  SDL_GetWindowSizeInPixels(window, &window_width, &window_height);
  auto swapchain = create_swapchain_state(r.instance, device, r.physical_device, r.surface_fns, r.surface,
                                          static_cast<uint32_t>(window_width),
                                          static_cast<uint32_t>(window_height), r.debug_names);
  if (!swapchain) return std::move(swapchain).error();
  r.swapchain = std::move(*swapchain);
  // This count sizes the fences, semaphores, command buffers, constant buffer and per-image slots
  // below.
  const uint32_t image_count = static_cast<uint32_t>(r.swapchain.images.size());

  // Frame fences, present semaphores, the command pool and buffers.
  auto sync = create_frame_sync(r, image_count);
  if (!sync) return sync.error();
  auto command_pool = create_command_pool(device, r.debug_names);
  if (!command_pool) return std::move(command_pool).error();
  r.command_pool = *command_pool;
  r.command_buffers = allocate_command_buffers(device, r.command_pool, image_count, r.debug_names);

  // The shader compiler, kept for the renderer's life.
  auto compiler = create_shader_compiler();
  // A shader compiler that cannot be made goes to fatal instead of the returned error.
  if (!compiler) fatal("Failed to create the shader compiler: " + compiler.error().chain());
  r.shader_compiler = *compiler;

  // Shader modules and the pipeline cache.
  auto modules = create_shader_modules(device, r.debug_names);
  if (!modules) return std::move(modules).error();
  auto pipeline_cache = create_pipeline_cache(device, r.debug_names);
  if (!pipeline_cache) return std::move(pipeline_cache).error();
  r.pipeline_cache = *pipeline_cache;

  // Samplers, set layouts, the pipeline layout, pools and sets.
  VkPhysicalDeviceProperties properties{};
  // Only the device's maximum sampler anisotropy is taken from these properties.
  r.instance.vkGetPhysicalDeviceProperties(r.physical_device, &properties);
  auto interface = create_shader_interface(device, properties.limits.maxSamplerAnisotropy, r.debug_names);
  if (!interface) return std::move(interface).error();
  r.samplers = interface->samplers;
  r.storage_image_set_layout = interface->storage_image_set_layout;
  r.texture_set_layout = interface->texture_set_layout;
  r.pipeline_layout = interface->pipeline_layout;
  r.storage_image_pool = interface->storage_image_pool;
  r.storage_image_set = interface->storage_image_set;
  r.texture_pool = interface->texture_pool;
  r.texture_set = interface->texture_set;

  // The constant buffer and the specialization data.
  auto constant_buffer = create_constant_buffer(device, *r.allocator, image_count);
  if (!constant_buffer) return std::move(constant_buffer).error();
  r.constant_buffer = *constant_buffer;
  // Declared at function scope so that the data pipeline_setup.specialization refers to outlives
  // create_pipelines. It carries the constant buffer's device address, so that buffer has to be
  // made first.
  const SpecializationData specialization = make_specialization_data(r.constant_buffer.device_address);

  // The pipelines; each module goes right after its last pipeline.
  PipelineSetup pipeline_setup;
  pipeline_setup.cache = r.pipeline_cache;
  pipeline_setup.layout = r.pipeline_layout;
  pipeline_setup.color_format = r.swapchain.format;
  pipeline_setup.specialization = specialization_info(specialization);
  // The pipelines follow the groups the device actually enabled, as reported by create_device, not
  // only what the options allowed.
  pipeline_setup.mesh_shaders = setup->mesh_shaders;
  pipeline_setup.ray_tracing = setup->ray_tracing;
  auto pipelines = create_pipelines(device, *modules, pipeline_setup, r.debug_names);
  if (!pipelines) return std::move(pipelines).error();
  r.graphics_pipeline = pipelines->graphics_pipeline;
  r.primary_visibility_pipeline = pipelines->primary_visibility_pipeline;
  r.post_processing_pipeline = pipelines->post_processing_pipeline;
  r.mesh_pipeline = pipelines->mesh_pipeline;
  r.imgui_pipeline = pipelines->imgui_pipeline;

  // Depth buffers.
  auto depth_images = create_depth_buffers(r.swapchain, device, *r.allocator);
  if (!depth_images) return std::move(depth_images).error();
  r.depth_images = std::move(*depth_images);

  // The optional extension tables.
  if (setup->ray_tracing) {
    auto accel_fns = load_acceleration_structure_functions(r.instance, device.handle);
    if (!accel_fns) return std::move(accel_fns).error();
    r.accel_fns = *accel_fns;
  }
  if (setup->mesh_shaders) {
    auto mesh_fns = load_mesh_shader_functions(r.instance, device.handle);
    if (!mesh_fns) return std::move(mesh_fns).error();
    r.mesh_fns = *mesh_fns;
    r.mesh_limits = read_mesh_dispatch_limits(r.instance, r.physical_device);
  }

  // The overlay context and its font atlas (texture set binding 1, element 0).
  auto overlay = create_overlay(window, device, *r.allocator, r.command_buffers[0], r.texture_set);
  if (!overlay) return std::move(overlay).error();
  r.imgui_context = overlay->imgui_context;
  r.font_atlas_image = overlay->font_atlas_image;

  // Empty per-image slots.
  r.frame_accel_slots.assign(image_count, std::nullopt);
  r.frame_buffer_slots_a.assign(image_count, std::nullopt);
  r.frame_buffer_slots_b.assign(image_count, std::nullopt);

  // The audio device.
  auto audio_device = AudioDevice::init();
  // Only the audio error's message is kept, wrapped in a new Error.
  if (!audio_device) return Error(audio_device.error().message());
  r.audio_device = *audio_device;

  // An empty keyboard record; no model and no track yet.
  r.keyboard = new_keyboard_state();
  return {};
}

}  // namespace

// On failure, the partly built Renderer goes through abandon_construction before the error is
// returned, and the Renderer itself is then released with the unique_ptr.
Result<std::unique_ptr<Renderer>> create_renderer(SDL_Window* window, const RendererOptions& options) {
  auto renderer = std::make_unique<Renderer>();
  auto built = build_renderer(*renderer, window, options);
  if (!built) {
    abandon_construction(*renderer);
    return built.error();
  }
  return renderer;
}
