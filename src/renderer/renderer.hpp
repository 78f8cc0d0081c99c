#pragma once

#include "audio_device/audio_device.hpp"
#include "common/result.hpp"
#include "renderer/debug_names.hpp"
#include "renderer/draw_data.hpp"
#include "renderer/gpu_allocator.hpp"
#include "renderer/gpu_model.hpp"
#include "renderer/keyboard_state.hpp"
#include "renderer/overlay_geometry.hpp"
#include "renderer/shader_compiler.hpp"
#include "renderer/swapchain.hpp"
#include "renderer/vulkan_functions.hpp"
#include "scene/scene_update.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct ImGuiContext;
struct SDL_Window;

// The engine object: every GPU object of the program, in construction order.
// Per-image lists are sized once, by the swapchain image count at construction.
struct Renderer {
  VulkanLoader entry;  // released last
  InstanceFunctions instance;
  std::optional<DebugUtilsFunctions> debug_utils;  // when VK_EXT_debug_utils is enabled
  VkPhysicalDevice physical_device = VK_NULL_HANDLE;  // not owned
  SurfaceFunctions surface_fns;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  DeviceFunctions device;
  DebugNames debug_names;
  std::optional<GpuAllocator> allocator;
  SwapchainState swapchain;
  std::vector<VkFence> frame_fences;            // created signalled
  std::vector<VkSemaphore> present_semaphores;  // signalled by a frame's submission, waited on by its present
  VkCommandPool command_pool = VK_NULL_HANDLE;
  std::vector<VkCommandBuffer> command_buffers;  // element 0 also serves every one-off upload
  ShaderCompiler shader_compiler;
  VkPipelineCache pipeline_cache = VK_NULL_HANDLE;
  std::array<VkSampler, 4> samplers{};
  VkDescriptorSetLayout storage_image_set_layout = VK_NULL_HANDLE;
  VkDescriptorSetLayout texture_set_layout = VK_NULL_HANDLE;
  VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
  VkDescriptorPool storage_image_pool = VK_NULL_HANDLE;
  VkDescriptorPool texture_pool = VK_NULL_HANDLE;
  VkDescriptorSet storage_image_set = VK_NULL_HANDLE;  // goes with its pool
  VkDescriptorSet texture_set = VK_NULL_HANDLE;        // goes with its pool
  GpuBuffer constant_buffer;                           // "Constant Data": one 8 MiB slot per image
  VkPipeline graphics_pipeline = VK_NULL_HANDLE;
  std::optional<VkPipeline> primary_visibility_pipeline;  // with accel_fns
  VkPipeline post_processing_pipeline = VK_NULL_HANDLE;
  std::optional<VkPipeline> mesh_pipeline;  // with mesh_fns
  VkPipeline imgui_pipeline = VK_NULL_HANDLE;
  std::vector<GpuImage> depth_images;
  std::optional<AccelerationStructureFunctions> accel_fns;  // present: ray tracing is on
  std::optional<MeshShaderFunctions> mesh_fns;              // present: mesh-shader draw path
  MeshDispatchLimits mesh_limits;                           // the device's, read with mesh_fns
  ImGuiContext* imgui_context = nullptr;  // the SDL glue keeps its state inside the context
  GpuImage font_atlas_image;
  std::vector<std::optional<Blas>> frame_accel_slots;
  std::vector<std::optional<GpuBuffer>> frame_buffer_slots_a;
  std::vector<std::optional<GpuBuffer>> frame_buffer_slots_b;
  std::optional<AudioDevice> audio_device;
  KeyboardState keyboard;
  Model model;
  std::optional<AudioTrack> audio_track;
  FrameLists frame_lists;      // rebuilt every frame; kept for their capacity
  std::vector<PrimitiveDraw> primitive_draws;  // likewise, and sized for the model when it is installed
  OverlayLists overlay_lists;  // likewise
};

inline DrawPath draw_path(const Renderer& renderer) {
  return renderer.mesh_fns ? DrawPath::MeshShader : DrawPath::Indexed;
}

// What construction reads from the command line.
struct RendererOptions {
  std::optional<size_t> device_index;  // 0 when absent
  bool allow_mesh_shaders = false;
  bool allow_raytracing = false;
};

// Builds the whole renderer for the window. Every failure ends the
// construction and is returned; Vulkan objects made before it are left alive,
// since the program ends right after. A failed command-buffer allocation or
// shader compiler stops the program.
Result<std::unique_ptr<Renderer>> create_renderer(SDL_Window* window, const RendererOptions& options);

// Waits for the device, stops the music and destroys every GPU object in a
// fixed order, ending with the device, the surface and the instance.
void destroy_renderer(Renderer& renderer);

// Releases what the record still holds after destroy_renderer: the keyboard
// maps, the track, then the audio device, the overlay context, the shader
// compiler and, last, the Vulkan loader.
void release_renderer(Renderer& renderer);

// Recreates the swapchain and the depth buffers for a new window size in
// pixels; zero and unchanged sizes do nothing. Prints "Resize {w}x{h}".
Result<void> resize_renderer(Renderer& renderer, uint32_t width, uint32_t height);

// The resize path without its size test: recreates the swapchain and the depth
// buffers for the size even when it is the current one (a swapchain out of
// date at the same size). Prints "Resize {w}x{h}".
Result<void> recreate_swapchain(Renderer& renderer, uint32_t width, uint32_t height);

// Whether a window size calls for a new swapchain: neither side 0, and not the current extent.
bool resize_needed(VkExtent2D current, uint32_t width, uint32_t height);
