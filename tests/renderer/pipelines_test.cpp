#include "assets/resource_envelope.hpp"
#include "assets/resource_store.hpp"
#include "renderer/pipelines.hpp"
#include "scene/camera.hpp"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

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
const uint32_t kExecutionModels[] = {0, 4, 5365, 5, 5, 0, 4};

constexpr uint32_t kWidth = 1280, kHeight = 720;

std::string short_name(std::string_view key) { return std::string(key.substr(key.find('/') + 1)); }

// What a pipeline does with a fragment, judged from its create info as the
// rasterizer, the depth test and the blender would.

// The framebuffer position of a view-space point seen through the scene's projection.
glm::vec3 on_screen(const glm::vec3& view_point) {
  const glm::vec4 clip = projection_matrix(kWidth, kHeight) * glm::vec4(view_point, 1.0f);
  const glm::vec3 ndc = glm::vec3(clip) / clip.w;
  return {(ndc.x + 1.0f) * 0.5f * kWidth, (ndc.y + 1.0f) * 0.5f * kHeight, ndc.z};
}

bool front_face_is_dynamic(const VkGraphicsPipelineCreateInfo& info) {
  const VkPipelineDynamicStateCreateInfo& d = *info.pDynamicState;
  return std::find(d.pDynamicStates, d.pDynamicStates + d.dynamicStateCount, VK_DYNAMIC_STATE_FRONT_FACE) !=
         d.pDynamicStates + d.dynamicStateCount;
}

// The front face a draw sets, for pipelines that take it from the draw.
VkFrontFace g_front_face = VK_FRONT_FACE_COUNTER_CLOCKWISE;

// Whether a triangle of these view-space corners, in this order, survives culling.
bool rasterized(const VkGraphicsPipelineCreateInfo& info, const std::array<glm::vec3, 3>& corners) {
  float twice_area = 0.0f;
  for (size_t i = 0; i < 3; ++i) {
    const glm::vec3 a = on_screen(corners[i]), b = on_screen(corners[(i + 1) % 3]);
    twice_area -= a.x * b.y - b.x * a.y;
  }
  const VkPipelineRasterizationStateCreateInfo& r = *info.pRasterizationState;
  const VkFrontFace front_face = front_face_is_dynamic(info) ? g_front_face : r.frontFace;
  const bool front = (twice_area > 0.0f) == (front_face == VK_FRONT_FACE_COUNTER_CLOCKWISE);
  return !(r.cullMode & (front ? VK_CULL_MODE_FRONT_BIT : VK_CULL_MODE_BACK_BIT));
}

// Whether a fragment at `depth` is kept over one already stored at `stored`.
bool passes_depth(const VkGraphicsPipelineCreateInfo& info, float depth, float stored) {
  if (!info.pDepthStencilState || !info.pDepthStencilState->depthTestEnable) return true;
  switch (info.pDepthStencilState->depthCompareOp) {
    case VK_COMPARE_OP_NEVER: return false;
    case VK_COMPARE_OP_LESS: return depth < stored;
    case VK_COMPARE_OP_EQUAL: return depth == stored;
    case VK_COMPARE_OP_LESS_OR_EQUAL: return depth <= stored;
    case VK_COMPARE_OP_GREATER: return depth > stored;
    case VK_COMPARE_OP_NOT_EQUAL: return depth != stored;
    case VK_COMPARE_OP_GREATER_OR_EQUAL: return depth >= stored;
    default: return true;
  }
}

float blend_factor(VkBlendFactor factor, const glm::vec4& source) {
  switch (factor) {
    case VK_BLEND_FACTOR_ZERO: return 0.0f;
    case VK_BLEND_FACTOR_ONE: return 1.0f;
    case VK_BLEND_FACTOR_SRC_ALPHA: return source.a;
    case VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA: return 1.0f - source.a;
    default: ADD_FAILURE() << "blend factor " << factor << " is not judged here"; return 0.0f;
  }
}

// The colour the attachment holds after a fragment of colour `source` lands on `stored`.
glm::vec3 blended(const VkGraphicsPipelineCreateInfo& info, const glm::vec4& source, const glm::vec3& stored) {
  const VkPipelineColorBlendAttachmentState& b = info.pColorBlendState->pAttachments[0];
  if (b.colorWriteMask != 0xFu) ADD_FAILURE() << "a colour channel is not written";
  if (!b.blendEnable) return glm::vec3(source);
  if (b.colorBlendOp != VK_BLEND_OP_ADD) ADD_FAILURE() << "blend op " << b.colorBlendOp << " is not judged here";
  return glm::vec3(source) * blend_factor(b.srcColorBlendFactor, source) +
         stored * blend_factor(b.dstColorBlendFactor, source);
}

// A triangle facing the camera, its corners counter-clockwise as the camera
// sees them (glTF's front faces), and the same triangle wound the other way.
constexpr std::array<glm::vec3, 3> kFacing = {glm::vec3(-1, -1, -5), glm::vec3(1, -1, -5), glm::vec3(0, 1, -5)};
constexpr std::array<glm::vec3, 3> kTurnedAway = {kFacing[0], kFacing[2], kFacing[1]};

// What a pipeline does, in words: which faces it draws, whether a nearer
// fragment hides a farther one (and not the other way round), and what a
// transparent fragment leaves of the colour below.
std::string behaviour(const VkGraphicsPipelineCreateInfo& info) {
  std::string words = rasterized(info, kFacing) ? "front" : "no front";
  words += rasterized(info, kTurnedAway) ? ", back" : ", no back";
  if (front_face_is_dynamic(info)) {
    // A mirrored instance's draw turns the front face round: its triangles,
    // wound the other way on screen, must show instead.
    g_front_face = VK_FRONT_FACE_CLOCKWISE;
    const bool mirrored_front = rasterized(info, kTurnedAway), mirrored_back = rasterized(info, kFacing);
    g_front_face = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    words += mirrored_front && !mirrored_back ? ", mirrored front" : ", mirrored wrong";
  }
  const float near = on_screen({0, 0, -2}).z, far = on_screen({0, 0, -50}).z;
  const bool near_wins = passes_depth(info, near, far), far_wins = passes_depth(info, far, near);
  words += near_wins && !far_wins ? ", nearest" : near_wins && far_wins ? ", drawing order" : ", wrong depth";
  const glm::vec3 below(0.25f, 0.5f, 0.75f);
  const glm::vec3 clear = blended(info, {1.0f, 1.0f, 1.0f, 0.0f}, below);
  words += clear == below ? ", see-through" : clear == glm::vec3(1.0f) ? ", opaque" : ", mixed";
  return words;
}

// A device whose commands only record what they were asked to do.
struct FakeDevice {
  std::vector<std::string> log;
  std::map<VkShaderModule, std::string> modules;
  std::vector<std::string> behaviours;  // one per graphics pipeline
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
  if (info->codeSize != 40 || record("create " + name) != VK_SUCCESS) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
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

VKAPI_ATTR VkResult VKAPI_CALL fake_create_graphics(VkDevice, VkPipelineCache, uint32_t count,
                                                    const VkGraphicsPipelineCreateInfo* info,
                                                    const VkAllocationCallbacks*, VkPipeline* pipeline) {
  std::string entry = "graphics";
  for (uint32_t i = 0; i < info->stageCount; ++i) entry += " " + g_fake->modules[info->pStages[i].module];
  g_fake->behaviours.push_back(behaviour(*info));
  if (count != 1) return VK_ERROR_INITIALIZATION_FAILED;
  *pipeline = new_handle<VkPipeline>();
  return record(entry);
}

VKAPI_ATTR VkResult VKAPI_CALL fake_create_compute(VkDevice, VkPipelineCache, uint32_t count,
                                                   const VkComputePipelineCreateInfo* info,
                                                   const VkAllocationCallbacks*, VkPipeline* pipeline) {
  if (count != 1 || info->stage.stage != VK_SHADER_STAGE_COMPUTE_BIT || std::string(info->stage.pName) != "main") {
    return VK_ERROR_INITIALIZATION_FAILED;
  }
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
    // A SPIR-V 1.0 header and the entry point "main" of the key's stage, sealed under the key.
    const uint32_t words[10] = {0x07230203u, 0x00010000u, index, 2u, 0u, 0x0005000Fu, kExecutionModels[index], 1u,
                                0x6E69616Du, 0u};
    const std::vector<uint8_t> file =
        *seal_resource(kKeys[index], ByteSpan(reinterpret_cast<const uint8_t*>(words), sizeof words));
    std::ofstream(root_ / "res" / resource_file_name(kKeys[index]), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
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

TEST(PipelineState, TheSceneShowsNearestFrontFacesAndTheOverlayBlendsOverEverything) {
  const VkSpecializationInfo specialization{};
  GraphicsPipelineState scene = scene_pipeline_state(
      {shader_stage(VK_SHADER_STAGE_VERTEX_BIT, VK_NULL_HANDLE, specialization)}, VK_FORMAT_B8G8R8A8_UNORM, true);
  GraphicsPipelineState overlay = overlay_pipeline_state({}, VK_FORMAT_B8G8R8A8_UNORM);
  EXPECT_EQ(behaviour(scene.link(VK_NULL_HANDLE)), "front, no back, mirrored front, nearest, opaque");
  // ImGui winds its triangles either way, and draws over the scene in order.
  EXPECT_EQ(behaviour(overlay.link(VK_NULL_HANDLE)), "front, back, drawing order, see-through");

  const VkGraphicsPipelineCreateInfo info = overlay.link(VK_NULL_HANDLE);
  const glm::vec3 below(0.0f, 0.5f, 1.0f);
  EXPECT_EQ(blended(info, {1.0f, 0.0f, 0.0f, 1.0f}, below), glm::vec3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(blended(info, {1.0f, 0.0f, 0.0f, 0.5f}, below), glm::vec3(0.5f, 0.25f, 0.5f));
}

TEST_F(Pipelines, TheSceneAndMeshPipelinesGetTheSceneStateAndTheOverlayItsOwn) {
  setup_.mesh_shaders = true;
  ASSERT_TRUE(build().ok());
  const std::string scene = "front, no back, mirrored front, nearest, opaque";
  EXPECT_EQ(fake_.behaviours,
            (std::vector<std::string>{scene, scene, "front, back, drawing order, see-through"}));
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
