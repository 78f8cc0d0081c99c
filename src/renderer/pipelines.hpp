#pragma once

#include "common/result.hpp"
#include "renderer/debug_names.hpp"
#include "renderer/vulkan_functions.hpp"

#include <array>
#include <optional>
#include <vector>

// Shader keys of the resource store.
inline constexpr const char* kSimpleVertKey = "shaders/Simple.vert";
inline constexpr const char* kSimpleFragKey = "shaders/Simple.frag";
inline constexpr const char* kSimpleMeshKey = "shaders/Simple.mesh.glsl";
inline constexpr const char* kPrimaryVisibilityKey = "shaders/ComputePrimaryVisibility.comp";
inline constexpr const char* kPostProcessingKey = "shaders/PostProcessing.comp";
inline constexpr const char* kImguiVertKey = "shaders/ImguiTriangle.vert";
inline constexpr const char* kImguiFragKey = "shaders/ImguiTriangle.frag";

// The modules made before the pipeline layout exists. create_pipelines destroys
// each one right after its last pipeline and sets it back to null.
struct ShaderModules {
  VkShaderModule simple_vert = VK_NULL_HANDLE;
  VkShaderModule simple_frag = VK_NULL_HANDLE;
  VkShaderModule primary_visibility = VK_NULL_HANDLE;  // made even when ray tracing is off
  VkShaderModule post_processing = VK_NULL_HANDLE;
};

// What the pipelines are built against.
struct PipelineSetup {
  VkPipelineCache cache = VK_NULL_HANDLE;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  VkFormat color_format = VK_FORMAT_UNDEFINED;  // the swapchain's
  VkSpecializationInfo specialization{};        // attached to every stage; its data must outlive the call
  bool mesh_shaders = false;                    // the mesh-shader group is enabled
  bool ray_tracing = false;                     // the ray-tracing group is enabled
};

struct Pipelines {
  VkPipeline graphics_pipeline = VK_NULL_HANDLE;
  std::optional<VkPipeline> primary_visibility_pipeline;  // only with ray tracing
  VkPipeline post_processing_pipeline = VK_NULL_HANDLE;
  std::optional<VkPipeline> mesh_pipeline;  // only with mesh shaders
  VkPipeline imgui_pipeline = VK_NULL_HANDLE;
};

// Loads Simple.vert, Simple.frag, ComputePrimaryVisibility.comp and
// PostProcessing.comp and creates their modules, in this order.
Result<ShaderModules> create_shader_modules(const DeviceFunctions& device, const DebugNames& debug_names);

// An empty cache: no initial data, no flags. It is never saved or loaded.
Result<VkPipelineCache> create_pipeline_cache(const DeviceFunctions& device, const DebugNames& debug_names);

Result<VkPipeline> build_graphics_pipeline(VkPipelineCache cache, const DeviceFunctions& device,
                                           const VkGraphicsPipelineCreateInfo& info);
Result<VkPipeline> build_compute_pipeline(VkPipelineCache cache, const DeviceFunctions& device,
                                          const VkComputePipelineCreateInfo& info);

// Builds the pipelines in order (graphics, primary visibility, post-processing,
// mesh, overlay), loading the mesh and overlay modules on the way and destroying
// every module after its last pipeline. On failure the result code is returned
// and what was made before stays alive.
Result<Pipelines> create_pipelines(const DeviceFunctions& device, ShaderModules& modules, const PipelineSetup& setup,
                                   const DebugNames& debug_names);

// The fixed state of one graphics pipeline, as plain values; link() points a
// create info at them, so the state must stay where it is while the info is used.
struct GraphicsPipelineState {
  std::vector<VkPipelineShaderStageCreateInfo> stages;
  bool has_vertex_input = true;
  VkPipelineVertexInputStateCreateInfo vertex_input{};
  VkPipelineInputAssemblyStateCreateInfo input_assembly{};
  VkPipelineViewportStateCreateInfo viewport{};
  VkPipelineRasterizationStateCreateInfo rasterization{};
  VkPipelineMultisampleStateCreateInfo multisample{};
  bool has_depth_stencil = true;
  VkPipelineDepthStencilStateCreateInfo depth_stencil{};
  VkPipelineColorBlendAttachmentState blend_attachment{};
  VkPipelineColorBlendStateCreateInfo color_blend{};
  std::array<VkDynamicState, 3> dynamic_states{};  // the first dynamic.dynamicStateCount
  VkPipelineDynamicStateCreateInfo dynamic{};
  VkFormat color_format = VK_FORMAT_UNDEFINED;
  VkPipelineRenderingCreateInfo rendering{};

  VkGraphicsPipelineCreateInfo link(VkPipelineLayout layout);
};

// One stage with entry point "main" and the shared specialization info.
VkPipelineShaderStageCreateInfo shader_stage(VkShaderStageFlagBits stage, VkShaderModule module,
                                             const VkSpecializationInfo& specialization);

// The scene's draws (graphics_pipeline; mesh_pipeline without vertex input):
// back faces culled, depth tested and written, no blending, D32_SFLOAT depth.
// The front face is set per draw, since mirrored instances wind the other way.
GraphicsPipelineState scene_pipeline_state(std::vector<VkPipelineShaderStageCreateInfo> stages, VkFormat color_format,
                                           bool has_vertex_input);

// The overlay: no culling, no depth, alpha blending.
GraphicsPipelineState overlay_pipeline_state(std::vector<VkPipelineShaderStageCreateInfo> stages,
                                             VkFormat color_format);
