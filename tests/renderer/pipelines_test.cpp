#include "assets/resource_store.hpp"
#include "renderer/pipelines.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kKeys[] = {kSimpleVertKey,     kSimpleFragKey, kSimpleMeshKey, kPrimaryVisibilityKey,
                             kPostProcessingKey, kImguiVertKey,  kImguiFragKey};

std::string short_name(std::string_view key) { return std::string(key.substr(key.find('/') + 1)); }

// What one pipeline creation was given, copied while its pointers are valid.
struct GraphicsCall {
  std::vector<VkShaderStageFlagBits> stages;
  std::vector<std::string> modules;
  bool all_main = true;
  std::vector<const VkSpecializationInfo*> specializations;
  bool vertex_input = false;
  uint32_t vertex_bindings = 0, vertex_attributes = 0;
  VkCullModeFlags cull = 0;
  bool depth_stencil = false;
  bool blend = false;
  VkFormat color_format = VK_FORMAT_UNDEFINED;
  VkFormat depth_format = VK_FORMAT_UNDEFINED;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  VkPipelineCache cache = VK_NULL_HANDLE;
};

// A device whose commands only record what they were asked to do.
struct FakeDevice {
  std::vector<std::string> log;
  std::map<VkShaderModule, std::string> modules;
  std::vector<GraphicsCall> graphics;
  std::vector<const VkSpecializationInfo*> compute_specializations;
  uint64_t next_handle = 0x1000;
  std::string fail_on;  // a log entry whose command returns VK_ERROR_OUT_OF_DEVICE_MEMORY
};
FakeDevice* g_fake = nullptr;

template <class Handle>
Handle new_handle() {
  return reinterpret_cast<Handle>(g_fake->next_handle++);
}

VkResult record(const std::string& entry) {
  g_fake->log.push_back(entry);
  return entry == g_fake->fail_on ? VK_ERROR_OUT_OF_DEVICE_MEMORY : VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL fake_create_module(VkDevice, const VkShaderModuleCreateInfo* info,
                                                  const VkAllocationCallbacks*, VkShaderModule* module) {
  // The fixture's resources hold the key's position in the header's generator word.
  const std::string name = short_name(kKeys[info->pCode[2]]);
  if (info->codeSize != 24 || record("create " + name) != VK_SUCCESS) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
  *module = new_handle<VkShaderModule>();
  g_fake->modules[*module] = name;
  return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL fake_destroy_module(VkDevice, VkShaderModule module, const VkAllocationCallbacks*) {
  g_fake->log.push_back("destroy " + (g_fake->modules.count(module) ? g_fake->modules[module] : "unknown"));
}

VKAPI_ATTR VkResult VKAPI_CALL fake_create_cache(VkDevice, const VkPipelineCacheCreateInfo* info,
                                                 const VkAllocationCallbacks*, VkPipelineCache* cache) {
  if (info->initialDataSize != 0 || info->flags != 0) return VK_ERROR_INITIALIZATION_FAILED;
  *cache = new_handle<VkPipelineCache>();
  return record("cache");
}

VKAPI_ATTR VkResult VKAPI_CALL fake_create_graphics(VkDevice, VkPipelineCache cache, uint32_t count,
                                                    const VkGraphicsPipelineCreateInfo* info,
                                                    const VkAllocationCallbacks*, VkPipeline* pipeline) {
  GraphicsCall call;
  std::string entry = "graphics";
  for (uint32_t i = 0; i < info->stageCount; ++i) {
    const VkPipelineShaderStageCreateInfo& stage = info->pStages[i];
    call.stages.push_back(stage.stage);
    call.modules.push_back(g_fake->modules[stage.module]);
    call.all_main = call.all_main && std::string(stage.pName) == "main";
    call.specializations.push_back(stage.pSpecializationInfo);
    entry += " " + g_fake->modules[stage.module];
  }
  call.vertex_input = info->pVertexInputState != nullptr;
  if (call.vertex_input) {
    call.vertex_bindings = info->pVertexInputState->vertexBindingDescriptionCount;
    call.vertex_attributes = info->pVertexInputState->vertexAttributeDescriptionCount;
  }
  call.cull = info->pRasterizationState->cullMode;
  call.depth_stencil = info->pDepthStencilState != nullptr;
  call.blend = info->pColorBlendState->pAttachments[0].blendEnable == VK_TRUE;
  const auto* rendering = static_cast<const VkPipelineRenderingCreateInfo*>(info->pNext);
  call.color_format = rendering->pColorAttachmentFormats[0];
  call.depth_format = rendering->depthAttachmentFormat;
  call.layout = info->layout;
  call.cache = cache;
  g_fake->graphics.push_back(call);
  if (count != 1 || info->renderPass != VK_NULL_HANDLE || info->flags != 0) return VK_ERROR_INITIALIZATION_FAILED;
  *pipeline = new_handle<VkPipeline>();
  return record(entry);
}

VKAPI_ATTR VkResult VKAPI_CALL fake_create_compute(VkDevice, VkPipelineCache, uint32_t count,
                                                   const VkComputePipelineCreateInfo* info,
                                                   const VkAllocationCallbacks*, VkPipeline* pipeline) {
  if (count != 1 || info->stage.stage != VK_SHADER_STAGE_COMPUTE_BIT || std::string(info->stage.pName) != "main") {
    return VK_ERROR_INITIALIZATION_FAILED;
  }
  g_fake->compute_specializations.push_back(info->stage.pSpecializationInfo);
  *pipeline = new_handle<VkPipeline>();
  return record("compute " + g_fake->modules[info->stage.module]);
}

VKAPI_ATTR void VKAPI_CALL fake_destroy_pipeline(VkDevice, VkPipeline, const VkAllocationCallbacks*) {
  g_fake->log.push_back("destroy pipeline");
}

// A res/ folder of stand-in programs (a header naming the key's position) and a fake device.
class Pipelines : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = fs::current_path();
    root_ = fs::temp_directory_path() / ("pipelines_test_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "res");
    fs::current_path(root_);
    for (uint32_t i = 0; i < std::size(kKeys); ++i) write_program(i);

    g_fake = &fake_;
    device_.handle = reinterpret_cast<VkDevice>(uintptr_t{0x42});
    device_.vkCreateShaderModule = fake_create_module;
    device_.vkDestroyShaderModule = fake_destroy_module;
    device_.vkCreatePipelineCache = fake_create_cache;
    device_.vkCreateGraphicsPipelines = fake_create_graphics;
    device_.vkCreateComputePipelines = fake_create_compute;
    device_.vkDestroyPipeline = fake_destroy_pipeline;
    setup_.layout = reinterpret_cast<VkPipelineLayout>(uintptr_t{0x77});
    setup_.color_format = VK_FORMAT_B8G8R8A8_UNORM;
  }
  void TearDown() override {
    g_fake = nullptr;
    fs::current_path(old_dir_);
    fs::remove_all(root_);
  }

  void write_program(uint32_t index) {
    // A SPIR-V 1.0 header and one OpNop.
    const uint32_t words[6] = {0x07230203u, 0x00010000u, index, 1u, 0u, 0x00010000u};
    std::ofstream(root_ / "res" / resource_file_name(kKeys[index]), std::ios::binary)
        .write(reinterpret_cast<const char*>(words), sizeof words);
  }

  // As the renderer builds its pipelines: the shader modules, the pipeline
  // cache, then the pipelines.
  Result<::Pipelines> build() {
    Result<ShaderModules> modules = create_shader_modules(device_, names_);
    if (!modules) return std::move(modules).error();
    modules_ = *modules;
    Result<VkPipelineCache> cache = create_pipeline_cache(device_, names_);
    if (!cache) return std::move(cache).error();
    setup_.cache = *cache;
    return create_pipelines(device_, modules_, setup_, names_);
  }

  fs::path old_dir_;
  fs::path root_;
  FakeDevice fake_;
  DeviceFunctions device_;
  DebugNames names_;
  ShaderModules modules_;
  PipelineSetup setup_;
};

TEST_F(Pipelines, ModulesLiveUntilTheirLastPipeline) {
  struct Case {
    bool mesh_shaders, ray_tracing;
    std::vector<std::string> middle;  // between the post-processing module's end and Simple.frag's
  };
  const std::vector<std::string> start = {
      "create Simple.vert",     "create Simple.frag",    "create ComputePrimaryVisibility.comp",
      "create PostProcessing.comp", "cache",             "graphics Simple.vert Simple.frag",
      "destroy Simple.vert"};
  const std::vector<std::string> end = {"destroy Simple.frag", "create ImguiTriangle.vert",
                                        "create ImguiTriangle.frag",
                                        "graphics ImguiTriangle.vert ImguiTriangle.frag",
                                        "destroy ImguiTriangle.vert", "destroy ImguiTriangle.frag"};
  const std::vector<std::string> mesh = {"create Simple.mesh.glsl", "graphics Simple.mesh.glsl Simple.frag",
                                         "destroy Simple.mesh.glsl"};
  for (const Case& c : {Case{false, false, {}}, Case{true, false, mesh}, Case{false, true, {}},
                        Case{true, true, mesh}}) {
    SCOPED_TRACE(::testing::Message() << "mesh " << c.mesh_shaders << ", ray tracing " << c.ray_tracing);
    fake_ = FakeDevice{};
    setup_.mesh_shaders = c.mesh_shaders;
    setup_.ray_tracing = c.ray_tracing;
    // Without mesh shaders the mesh program is never read: a missing file would stop the test.
    fs::remove(root_ / "res" / resource_file_name(kSimpleMeshKey));
    if (c.mesh_shaders) write_program(2);

    Result<::Pipelines> pipelines = build();
    ASSERT_TRUE(pipelines.ok()) << pipelines.error().message;

    std::vector<std::string> expected = start;
    if (c.ray_tracing) expected.push_back("compute ComputePrimaryVisibility.comp");
    expected.push_back("destroy ComputePrimaryVisibility.comp");
    expected.push_back("compute PostProcessing.comp");
    expected.push_back("destroy PostProcessing.comp");
    expected.insert(expected.end(), c.middle.begin(), c.middle.end());
    expected.insert(expected.end(), end.begin(), end.end());
    EXPECT_EQ(fake_.log, expected);

    EXPECT_NE(pipelines->graphics_pipeline, VK_NULL_HANDLE);
    EXPECT_NE(pipelines->post_processing_pipeline, VK_NULL_HANDLE);
    EXPECT_NE(pipelines->imgui_pipeline, VK_NULL_HANDLE);
    EXPECT_EQ(pipelines->mesh_pipeline.has_value(), c.mesh_shaders);
    EXPECT_EQ(pipelines->primary_visibility_pipeline.has_value(), c.ray_tracing);
    EXPECT_EQ(modules_.simple_vert, VK_NULL_HANDLE);
    EXPECT_EQ(modules_.simple_frag, VK_NULL_HANDLE);
    EXPECT_EQ(modules_.primary_visibility, VK_NULL_HANDLE);
    EXPECT_EQ(modules_.post_processing, VK_NULL_HANDLE);
  }
}

TEST_F(Pipelines, FixedStateOfTheGraphicsPipelines) {
  setup_.mesh_shaders = true;
  ASSERT_TRUE(build().ok());
  ASSERT_EQ(fake_.graphics.size(), 3u);
  struct Expected {
    std::vector<VkShaderStageFlagBits> stages;
    bool vertex_input;
    VkCullModeFlags cull;
    bool depth_stencil;
    bool blend;
    VkFormat depth_format;
  };
  const Expected expected[] = {
      {{VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT}, true, VK_CULL_MODE_BACK_BIT, true, false,
       VK_FORMAT_D32_SFLOAT},
      {{VK_SHADER_STAGE_MESH_BIT_EXT, VK_SHADER_STAGE_FRAGMENT_BIT}, false, VK_CULL_MODE_BACK_BIT, true, false,
       VK_FORMAT_D32_SFLOAT},
      {{VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT}, true, VK_CULL_MODE_NONE, false, true,
       VK_FORMAT_UNDEFINED},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const GraphicsCall& call = fake_.graphics[i];
    EXPECT_EQ(call.stages, expected[i].stages);
    EXPECT_TRUE(call.all_main);
    for (const VkSpecializationInfo* info : call.specializations) EXPECT_EQ(info, &setup_.specialization);
    EXPECT_EQ(call.vertex_input, expected[i].vertex_input);
    EXPECT_EQ(call.vertex_bindings + call.vertex_attributes, 0u);
    EXPECT_EQ(call.cull, expected[i].cull);
    EXPECT_EQ(call.depth_stencil, expected[i].depth_stencil);
    EXPECT_EQ(call.blend, expected[i].blend);
    EXPECT_EQ(call.color_format, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(call.depth_format, expected[i].depth_format);
    EXPECT_EQ(call.layout, setup_.layout);
    EXPECT_EQ(call.cache, setup_.cache);
  }
  for (const VkSpecializationInfo* info : fake_.compute_specializations) EXPECT_EQ(info, &setup_.specialization);
}

TEST(PipelineState, SceneAndOverlayTables) {
  const VkSpecializationInfo specialization{};
  for (bool overlay : {false, true}) {
    SCOPED_TRACE(overlay ? "overlay" : "scene");
    GraphicsPipelineState s =
        overlay ? overlay_pipeline_state({}, VK_FORMAT_R8G8B8A8_SRGB)
                : scene_pipeline_state({shader_stage(VK_SHADER_STAGE_VERTEX_BIT, VK_NULL_HANDLE, specialization)},
                                       VK_FORMAT_R8G8B8A8_SRGB, true);
    const VkGraphicsPipelineCreateInfo info = s.link(VK_NULL_HANDLE);

    EXPECT_EQ(info.pInputAssemblyState->topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
    EXPECT_FALSE(info.pInputAssemblyState->primitiveRestartEnable);
    EXPECT_EQ(info.pTessellationState, nullptr);
    EXPECT_EQ(info.pViewportState->viewportCount, 1u);
    EXPECT_EQ(info.pViewportState->scissorCount, 1u);
    EXPECT_EQ(info.pViewportState->pViewports, nullptr);

    const VkPipelineRasterizationStateCreateInfo& r = *info.pRasterizationState;
    EXPECT_FALSE(r.depthClampEnable);
    EXPECT_FALSE(r.rasterizerDiscardEnable);
    EXPECT_EQ(r.polygonMode, VK_POLYGON_MODE_FILL);
    EXPECT_EQ(r.cullMode, overlay ? VK_CULL_MODE_NONE : VK_CULL_MODE_BACK_BIT);
    EXPECT_EQ(r.frontFace, VK_FRONT_FACE_COUNTER_CLOCKWISE);
    EXPECT_FALSE(r.depthBiasEnable);
    EXPECT_EQ(r.lineWidth, 1.0f);

    const VkPipelineMultisampleStateCreateInfo& m = *info.pMultisampleState;
    EXPECT_EQ(m.rasterizationSamples, VK_SAMPLE_COUNT_1_BIT);
    EXPECT_FALSE(m.sampleShadingEnable || m.alphaToCoverageEnable || m.alphaToOneEnable);
    EXPECT_EQ(m.pSampleMask, nullptr);

    if (overlay) {
      EXPECT_EQ(info.pDepthStencilState, nullptr);
    } else {
      const VkPipelineDepthStencilStateCreateInfo& d = *info.pDepthStencilState;
      EXPECT_TRUE(d.depthTestEnable && d.depthWriteEnable);
      EXPECT_EQ(d.depthCompareOp, VK_COMPARE_OP_LESS);
      EXPECT_FALSE(d.depthBoundsTestEnable || d.stencilTestEnable);
    }

    EXPECT_FALSE(info.pColorBlendState->logicOpEnable);
    ASSERT_EQ(info.pColorBlendState->attachmentCount, 1u);
    const VkPipelineColorBlendAttachmentState& b = info.pColorBlendState->pAttachments[0];
    EXPECT_EQ(b.colorWriteMask, 0xFu);
    EXPECT_EQ(b.blendEnable, overlay ? VK_TRUE : VK_FALSE);
    if (overlay) {
      EXPECT_EQ(b.srcColorBlendFactor, VK_BLEND_FACTOR_SRC_ALPHA);
      EXPECT_EQ(b.dstColorBlendFactor, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
      EXPECT_EQ(b.colorBlendOp, VK_BLEND_OP_ADD);
      EXPECT_EQ(b.srcAlphaBlendFactor, VK_BLEND_FACTOR_ONE);
      EXPECT_EQ(b.dstAlphaBlendFactor, VK_BLEND_FACTOR_ZERO);
      EXPECT_EQ(b.alphaBlendOp, VK_BLEND_OP_ADD);
    }

    ASSERT_EQ(info.pDynamicState->dynamicStateCount, 2u);
    EXPECT_EQ(info.pDynamicState->pDynamicStates[0], VK_DYNAMIC_STATE_VIEWPORT);
    EXPECT_EQ(info.pDynamicState->pDynamicStates[1], VK_DYNAMIC_STATE_SCISSOR);

    const auto* rendering = static_cast<const VkPipelineRenderingCreateInfo*>(info.pNext);
    ASSERT_NE(rendering, nullptr);
    EXPECT_EQ(rendering->sType, VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
    EXPECT_EQ(rendering->viewMask, 0u);
    ASSERT_EQ(rendering->colorAttachmentCount, 1u);
    EXPECT_EQ(rendering->pColorAttachmentFormats[0], VK_FORMAT_R8G8B8A8_SRGB);
    EXPECT_EQ(rendering->depthAttachmentFormat, overlay ? VK_FORMAT_UNDEFINED : VK_FORMAT_D32_SFLOAT);
    EXPECT_EQ(rendering->stencilAttachmentFormat, VK_FORMAT_UNDEFINED);
    EXPECT_EQ(info.renderPass, VK_NULL_HANDLE);
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(info.basePipelineHandle, VK_NULL_HANDLE);
  }
}

TEST_F(Pipelines, FailuresReturnTheResultCodeAndKeepWhatWasMade) {
  struct Case {
    const char* fail_on;
    size_t log_size;  // entries up to and including the failed command
  };
  for (const Case& c : {Case{"create Simple.frag", 2}, Case{"compute PostProcessing.comp", 9},
                        Case{"graphics ImguiTriangle.vert ImguiTriangle.frag", 14}}) {
    SCOPED_TRACE(c.fail_on);
    fake_ = FakeDevice{};
    fake_.fail_on = c.fail_on;
    Result<::Pipelines> pipelines = build();
    ASSERT_FALSE(pipelines.ok());
    EXPECT_EQ(pipelines.error().message, "VK_ERROR_OUT_OF_DEVICE_MEMORY");
    ASSERT_EQ(fake_.log.size(), c.log_size);
    EXPECT_EQ(fake_.log.back(), c.fail_on);
  }
}

}  // namespace
