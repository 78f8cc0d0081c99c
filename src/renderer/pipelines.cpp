/*
 * Turns shader modules into the renderer's pipelines. common_state fills a GraphicsPipelineState
 * with the defaults every graphics pipeline shares, and scene_pipeline_state and
 * overlay_pipeline_state change a few fields of it. link() then wires the state's internal
 * pointers into a VkGraphicsPipelineCreateInfo, which build_graphics_pipeline hands to the driver.
 * Compute pipelines take the shorter build_compute path. create_pipelines runs these steps in a
 * fixed order against one PipelineSetup, names each pipeline for debug tools, and destroys each
 * shader module once no later pipeline needs it.
 */
#include "renderer/pipelines.hpp"

#include "renderer/shader_module.hpp"
#include "renderer/vk_check.hpp"

#include <utility>

namespace {

// The colour write mask for all four channels; a mask of zero would keep a pipeline from writing
// any colour, even with blending off.
constexpr VkColorComponentFlags kAllComponents =
    VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;

// Starts from value-initialised structs, so any field not set here is zero, false or null. Only
// sType, counts and plain values are set here. The pointers between structs are left to link(),
// because the state is returned and moved, and a pointer into it set here could outlive its
// target.
GraphicsPipelineState common_state(std::vector<VkPipelineShaderStageCreateInfo> stages, VkFormat color_format) {
  GraphicsPipelineState s;
  s.stages = std::move(stages);

  // No bindings or attributes, so the fixed-function vertex input stays empty and no vertex buffer
  // feeds the shaders.
  s.vertex_input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;

  s.input_assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
  s.input_assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  s.input_assembly.primitiveRestartEnable = VK_FALSE;

  // One viewport and one scissor, with no pointers to their values, because both are dynamic
  // states recorded on the command buffer.
  s.viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
  s.viewport.viewportCount = 1;
  s.viewport.scissorCount = 1;

  s.rasterization.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
  s.rasterization.depthClampEnable = VK_FALSE;
  s.rasterization.rasterizerDiscardEnable = VK_FALSE;
  s.rasterization.polygonMode = VK_POLYGON_MODE_FILL;
  s.rasterization.cullMode = VK_CULL_MODE_BACK_BIT;
  s.rasterization.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  s.rasterization.depthBiasEnable = VK_FALSE;
  s.rasterization.lineWidth = 1.0f;

  s.multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
  s.multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  s.multisample.sampleShadingEnable = VK_FALSE;
  s.multisample.pSampleMask = nullptr;
  s.multisample.alphaToCoverageEnable = VK_FALSE;
  s.multisample.alphaToOneEnable = VK_FALSE;

  s.depth_stencil.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
  // With LESS, a fragment passes only when it is strictly nearer than the stored depth, so of two
  // draws at equal depth the first one stays.
  s.depth_stencil.depthTestEnable = VK_TRUE;
  s.depth_stencil.depthWriteEnable = VK_TRUE;
  s.depth_stencil.depthCompareOp = VK_COMPARE_OP_LESS;
  s.depth_stencil.depthBoundsTestEnable = VK_FALSE;
  s.depth_stencil.stencilTestEnable = VK_FALSE;

  s.blend_attachment.blendEnable = VK_FALSE;
  s.blend_attachment.colorWriteMask = kAllComponents;

  s.color_blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
  s.color_blend.logicOpEnable = VK_FALSE;
  s.color_blend.attachmentCount = 1;

  // Assigning two values to the three-element array zeroes the third slot. dynamicStateCount says
  // how many entries are real, and scene_pipeline_state fills the third.
  s.dynamic_states = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  s.dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
  s.dynamic.dynamicStateCount = 2;

  s.color_format = color_format;
  s.rendering.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
  s.rendering.viewMask = 0;
  s.rendering.colorAttachmentCount = 1;
  // The scene pipelines expect a D32_SFLOAT depth attachment; overlay_pipeline_state sets this to
  // undefined together with has_depth_stencil.
  s.rendering.depthAttachmentFormat = VK_FORMAT_D32_SFLOAT;
  s.rendering.stencilAttachmentFormat = VK_FORMAT_UNDEFINED;
  return s;
}

// Passes the result through unchanged and names the pipeline only on success, so a failure keeps
// its error and no name is set on a null handle.
Result<VkPipeline> named(Result<VkPipeline> pipeline, const DebugNames& debug_names, const char* name) {
  if (pipeline) set_debug_name(debug_names, *pipeline, name);
  return pipeline;
}

// Nulls the handle after destroying it, so ShaderModules shows which modules are already gone.
void destroy_module(const DeviceFunctions& device, VkShaderModule& module) {
  device.vkDestroyShaderModule(device.handle, module, nullptr);
  module = VK_NULL_HANDLE;
}

// Every compute pipeline shares the setup's layout and specialization; basePipelineIndex -1 marks
// that no base pipeline is used.
Result<VkPipeline> build_compute(const DeviceFunctions& device, VkShaderModule module, const PipelineSetup& setup) {
  VkComputePipelineCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
  info.stage = shader_stage(VK_SHADER_STAGE_COMPUTE_BIT, module, setup.specialization);
  info.layout = setup.layout;
  info.basePipelineIndex = -1;
  return build_compute_pipeline(setup.cache, device, info);
}

}  // namespace

// The three internal pointers are set again on every call, so a state that has been moved can be
// linked again before use. The stage array is also pointed at in place, so `stages` must not
// change while the info is in use.
VkGraphicsPipelineCreateInfo GraphicsPipelineState::link(VkPipelineLayout layout) {
  color_blend.pAttachments = &blend_attachment;
  dynamic.pDynamicStates = dynamic_states.data();
  rendering.pColorAttachmentFormats = &color_format;

  VkGraphicsPipelineCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
  info.pNext = &rendering;  // dynamic rendering: no render pass
  info.stageCount = static_cast<uint32_t>(stages.size());
  info.pStages = stages.data();
  // The mesh pipeline passes false here, because a pipeline with a mesh stage has no vertex input
  // stage.
  info.pVertexInputState = has_vertex_input ? &vertex_input : nullptr;
  info.pInputAssemblyState = &input_assembly;
  info.pViewportState = &viewport;
  info.pRasterizationState = &rasterization;
  info.pMultisampleState = &multisample;
  // Null for the overlay, which renders without a depth attachment.
  info.pDepthStencilState = has_depth_stencil ? &depth_stencil : nullptr;
  info.pColorBlendState = &color_blend;
  info.pDynamicState = &dynamic;
  info.layout = layout;
  info.basePipelineIndex = -1;
  return info;
}

// The returned info holds the address of `specialization`, so the object it refers to must still
// exist when the pipeline is created. create_pipelines passes setup's member, which lives through
// every build.
VkPipelineShaderStageCreateInfo shader_stage(VkShaderStageFlagBits stage, VkShaderModule module,
                                             const VkSpecializationInfo& specialization) {
  VkPipelineShaderStageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  info.stage = stage;
  info.module = module;
  info.pName = "main";
  info.pSpecializationInfo = &specialization;
  return info;
}

// Adds the dynamic front face as the third state: the count goes from 2 to 3 and the value lands
// in index 2, the array's last slot. For that reason this may run only once per state.
GraphicsPipelineState scene_pipeline_state(std::vector<VkPipelineShaderStageCreateInfo> stages, VkFormat color_format,
                                           bool has_vertex_input) {
  GraphicsPipelineState s = common_state(std::move(stages), color_format);
  s.has_vertex_input = has_vertex_input;
  s.dynamic_states[s.dynamic.dynamicStateCount++] = VK_DYNAMIC_STATE_FRONT_FACE;
  return s;
}

GraphicsPipelineState overlay_pipeline_state(std::vector<VkPipelineShaderStageCreateInfo> stages,
                                             VkFormat color_format) {
  GraphicsPipelineState s = common_state(std::move(stages), color_format);
  s.rasterization.cullMode = VK_CULL_MODE_NONE;
  s.has_depth_stencil = false;
  s.blend_attachment.blendEnable = VK_TRUE;
  s.blend_attachment.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
  s.blend_attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
  s.blend_attachment.colorBlendOp = VK_BLEND_OP_ADD;
  s.blend_attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
  s.blend_attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
  s.blend_attachment.alphaBlendOp = VK_BLEND_OP_ADD;
  s.rendering.depthAttachmentFormat = VK_FORMAT_UNDEFINED;
  return s;
}

// Each step writes its module through a pointer into `modules`; the loop stops at the first load
// that fails and returns that error.
Result<ShaderModules> create_shader_modules(const DeviceFunctions& device, const DebugNames& debug_names) {
  ShaderModules modules;
  struct Step {
    const char* key;
    ShaderStage stage;
    VkShaderModule* module;
  };
  for (const Step& step : {Step{kSimpleVertKey, ShaderStage::Vertex, &modules.simple_vert},
                           Step{kSimpleFragKey, ShaderStage::Fragment, &modules.simple_frag},
                           Step{kPrimaryVisibilityKey, ShaderStage::Compute, &modules.primary_visibility},
                           Step{kPostProcessingKey, ShaderStage::Compute, &modules.post_processing}}) {
    Result<VkShaderModule> module = load_shader_module(device, step.key, step.stage, debug_names);
    if (!module) return std::move(module).error();
    *step.module = *module;
  }
  return modules;
}

Result<VkPipelineCache> create_pipeline_cache(const DeviceFunctions& device, const DebugNames& debug_names) {
  VkPipelineCacheCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
  VkPipelineCache cache = VK_NULL_HANDLE;
  VK_CHECK(device.vkCreatePipelineCache(device.handle, &info, nullptr, &cache));
  set_debug_name(debug_names, cache, "Pipeline Cache");
  return cache;
}

Result<VkPipeline> build_graphics_pipeline(VkPipelineCache cache, const DeviceFunctions& device,
                                           const VkGraphicsPipelineCreateInfo& info) {
  VkPipeline pipeline = VK_NULL_HANDLE;
  VK_CHECK(device.vkCreateGraphicsPipelines(device.handle, cache, 1, &info, nullptr, &pipeline));
  return pipeline;
}

Result<VkPipeline> build_compute_pipeline(VkPipelineCache cache, const DeviceFunctions& device,
                                          const VkComputePipelineCreateInfo& info) {
  VkPipeline pipeline = VK_NULL_HANDLE;
  VK_CHECK(device.vkCreateComputePipelines(device.handle, cache, 1, &info, nullptr, &pipeline));
  return pipeline;
}

// simple_frag serves both the graphics and the mesh pipelines, so it is destroyed only after the
// mesh step, whether or not that step runs. Every other shared module backs exactly one pipeline.
Result<Pipelines> create_pipelines(const DeviceFunctions& device, ShaderModules& modules, const PipelineSetup& setup,
                                   const DebugNames& debug_names) {
  Pipelines pipelines;
  const VkSpecializationInfo& specialization = setup.specialization;

  {
    GraphicsPipelineState state =
        scene_pipeline_state({shader_stage(VK_SHADER_STAGE_VERTEX_BIT, modules.simple_vert, specialization),
                              shader_stage(VK_SHADER_STAGE_FRAGMENT_BIT, modules.simple_frag, specialization)},
                             setup.color_format, true);
    Result<VkPipeline> pipeline = named(build_graphics_pipeline(setup.cache, device, state.link(setup.layout)),
                                        debug_names, "Graphics Pipeline");
    if (!pipeline) return std::move(pipeline).error();
    pipelines.graphics_pipeline = *pipeline;
  }
  // Simple.vert backs only the graphics pipeline.
  destroy_module(device, modules.simple_vert);

  if (setup.ray_tracing) {
    Result<VkPipeline> pipeline =
        named(build_compute(device, modules.primary_visibility, setup), debug_names, "Primary Visibility Pipeline");
    if (!pipeline) return std::move(pipeline).error();
    pipelines.primary_visibility_pipeline = *pipeline;
  }
  // Destroyed even when ray tracing is off, since create_shader_modules always makes it.
  destroy_module(device, modules.primary_visibility);

  {
    Result<VkPipeline> pipeline =
        named(build_compute(device, modules.post_processing, setup), debug_names, "Post Processing Pipeline");
    if (!pipeline) return std::move(pipeline).error();
    pipelines.post_processing_pipeline = *pipeline;
  }
  destroy_module(device, modules.post_processing);

  // The mesh module is loaded here rather than in create_shader_modules, so it exists only when
  // the mesh-shader group is enabled.
  if (setup.mesh_shaders) {
    Result<VkShaderModule> mesh = load_shader_module(device, kSimpleMeshKey, ShaderStage::Mesh, debug_names);
    if (!mesh) return std::move(mesh).error();
    VkShaderModule mesh_module = *mesh;
    GraphicsPipelineState state =
        scene_pipeline_state({shader_stage(VK_SHADER_STAGE_MESH_BIT_EXT, mesh_module, specialization),
                              shader_stage(VK_SHADER_STAGE_FRAGMENT_BIT, modules.simple_frag, specialization)},
                             setup.color_format, false);
    Result<VkPipeline> pipeline = named(build_graphics_pipeline(setup.cache, device, state.link(setup.layout)),
                                        debug_names, "Mesh Pipeline");
    if (!pipeline) return std::move(pipeline).error();
    pipelines.mesh_pipeline = *pipeline;
    destroy_module(device, mesh_module);
  }
  // The mesh pipeline above was the last user of simple_frag.
  destroy_module(device, modules.simple_frag);

  {
    // The overlay's own modules live only in this block and are destroyed as soon as its pipeline
    // exists.
    Result<VkShaderModule> vert = load_shader_module(device, kImguiVertKey, ShaderStage::Vertex, debug_names);
    if (!vert) return std::move(vert).error();
    VkShaderModule vert_module = *vert;
    Result<VkShaderModule> frag = load_shader_module(device, kImguiFragKey, ShaderStage::Fragment, debug_names);
    if (!frag) return std::move(frag).error();
    VkShaderModule frag_module = *frag;
    GraphicsPipelineState state =
        overlay_pipeline_state({shader_stage(VK_SHADER_STAGE_VERTEX_BIT, vert_module, specialization),
                                shader_stage(VK_SHADER_STAGE_FRAGMENT_BIT, frag_module, specialization)},
                               setup.color_format);
    Result<VkPipeline> pipeline = named(build_graphics_pipeline(setup.cache, device, state.link(setup.layout)),
                                        debug_names, "Imgui Pipeline");
    if (!pipeline) return std::move(pipeline).error();
    pipelines.imgui_pipeline = *pipeline;
    destroy_module(device, vert_module);
    destroy_module(device, frag_module);
  }
  return pipelines;
}
