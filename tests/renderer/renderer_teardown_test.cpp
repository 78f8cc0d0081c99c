// destroy_renderer against a fake device that records every destruction by
// the name the test gave the handle.
#include "renderer/renderer.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Each fake handle is an integer from next_handle, counting up, and names maps it back to the
// label the test gave it. entries keeps every fake call in the order it came.
struct TeardownLog {
  std::map<uint64_t, std::string> names;
  std::vector<std::string> entries;
  uint64_t next_handle = 0x1000;
};
// The fake Vulkan functions have fixed signatures and take no user data, so they reach the log
// through this pointer. SetUp sets it and TearDown clears it.
TeardownLog* g_log = nullptr;

// The handle is looked up by its integer value. A handle the test never named is logged as
// "unknown", so an unexpected destruction still shows up in the comparison.
template <class Handle>
void note(const char* what, Handle handle) {
  const auto key = reinterpret_cast<uint64_t>(handle);
  const auto found = g_log->names.find(key);
  g_log->entries.push_back(std::string(what) + " " + (found != g_log->names.end() ? found->second : "unknown"));
}

// Each call gets a fresh key, so an image, its view and its memory can share one name and still be
// distinct handles.
template <class Handle>
Handle named(const std::string& name) {
  const uint64_t key = g_log->next_handle++;
  g_log->names[key] = name;
  return reinterpret_cast<Handle>(key);
}

// Logged so the expected order can show that the device is waited on before anything is destroyed.
VKAPI_ATTR VkResult VKAPI_CALL fake_wait_idle(VkDevice) {
  g_log->entries.push_back("wait idle");
  return VK_SUCCESS;
}
VKAPI_ATTR void VKAPI_CALL fake_destroy_pipeline(VkDevice, VkPipeline p, const VkAllocationCallbacks*) {
  note("pipeline", p);
}
VKAPI_ATTR void VKAPI_CALL fake_destroy_view(VkDevice, VkImageView v, const VkAllocationCallbacks*) {
  note("view", v);
}
VKAPI_ATTR void VKAPI_CALL fake_destroy_image(VkDevice, VkImage i, const VkAllocationCallbacks*) { note("image", i); }
VKAPI_ATTR void VKAPI_CALL fake_destroy_buffer(VkDevice, VkBuffer b, const VkAllocationCallbacks*) {
  note("buffer", b);
}
VKAPI_ATTR void VKAPI_CALL fake_free_memory(VkDevice, VkDeviceMemory m, const VkAllocationCallbacks*) {
  note("free", m);
}
VKAPI_ATTR void VKAPI_CALL fake_destroy_pool(VkDevice, VkDescriptorPool p, const VkAllocationCallbacks*) {
  note("descriptor pool", p);
}
VKAPI_ATTR void VKAPI_CALL fake_destroy_set_layout(VkDevice, VkDescriptorSetLayout l, const VkAllocationCallbacks*) {
  note("set layout", l);
}
VKAPI_ATTR void VKAPI_CALL fake_destroy_sampler(VkDevice, VkSampler s, const VkAllocationCallbacks*) {
  note("sampler", s);
}
VKAPI_ATTR void VKAPI_CALL fake_destroy_pipeline_layout(VkDevice, VkPipelineLayout l, const VkAllocationCallbacks*) {
  note("pipeline layout", l);
}
VKAPI_ATTR void VKAPI_CALL fake_destroy_cache(VkDevice, VkPipelineCache c, const VkAllocationCallbacks*) {
  note("pipeline cache", c);
}
// The count is appended to the entry note just pushed. With two command buffers this reads "free
// command buffers pool x2".
VKAPI_ATTR void VKAPI_CALL fake_free_command_buffers(VkDevice, VkCommandPool pool, uint32_t count,
                                                     const VkCommandBuffer*) {
  note("free command buffers", pool);
  g_log->entries.back() += " x" + std::to_string(count);
}
VKAPI_ATTR void VKAPI_CALL fake_destroy_command_pool(VkDevice, VkCommandPool p, const VkAllocationCallbacks*) {
  note("command pool", p);
}
VKAPI_ATTR void VKAPI_CALL fake_destroy_fence(VkDevice, VkFence f, const VkAllocationCallbacks*) { note("fence", f); }
VKAPI_ATTR void VKAPI_CALL fake_destroy_semaphore(VkDevice, VkSemaphore s, const VkAllocationCallbacks*) {
  note("semaphore", s);
}
VKAPI_ATTR void VKAPI_CALL fake_destroy_swapchain(VkDevice, VkSwapchainKHR s, const VkAllocationCallbacks*) {
  note("swapchain", s);
}
VKAPI_ATTR void VKAPI_CALL fake_destroy_device(VkDevice d, const VkAllocationCallbacks*) { note("device", d); }
VKAPI_ATTR void VKAPI_CALL fake_destroy_surface(VkInstance, VkSurfaceKHR s, const VkAllocationCallbacks*) {
  note("surface", s);
}
VKAPI_ATTR void VKAPI_CALL fake_destroy_instance(VkInstance i, const VkAllocationCallbacks*) { note("instance", i); }
VKAPI_ATTR void VKAPI_CALL fake_destroy_acceleration_structure(VkDevice, VkAccelerationStructureKHR a,
                                                               const VkAllocationCallbacks*) {
  note("acceleration structure", a);
}

// Builds a Renderer whose every handle is named and whose destroy functions only log. Optional
// members left unset, such as the mesh pipeline or the audio track, are set by the tests that need
// them.
class Teardown : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = &log_;
    // d is a reference, so these assignments fill r_.device itself.
    DeviceFunctions& d = r_.device;
    d.handle = named<VkDevice>("device");
    d.vkDeviceWaitIdle = fake_wait_idle;
    d.vkDestroyPipeline = fake_destroy_pipeline;
    d.vkDestroyImageView = fake_destroy_view;
    d.vkDestroyImage = fake_destroy_image;
    d.vkDestroyBuffer = fake_destroy_buffer;
    d.vkDestroyDescriptorPool = fake_destroy_pool;
    d.vkDestroyDescriptorSetLayout = fake_destroy_set_layout;
    d.vkDestroySampler = fake_destroy_sampler;
    d.vkDestroyPipelineLayout = fake_destroy_pipeline_layout;
    d.vkDestroyPipelineCache = fake_destroy_cache;
    d.vkFreeCommandBuffers = fake_free_command_buffers;
    d.vkDestroyCommandPool = fake_destroy_command_pool;
    d.vkDestroyFence = fake_destroy_fence;
    d.vkDestroySemaphore = fake_destroy_semaphore;
    d.vkDestroyDevice = fake_destroy_device;
    r_.instance.handle = named<VkInstance>("instance");
    r_.instance.vkDestroyInstance = fake_destroy_instance;
    r_.surface = named<VkSurfaceKHR>("surface");
    r_.surface_fns.vkDestroySurfaceKHR = fake_destroy_surface;
    r_.swapchain.swapchain = named<VkSwapchainKHR>("swapchain");
    r_.swapchain.swapchain_fns.vkDestroySwapchainKHR = fake_destroy_swapchain;
    r_.swapchain.image_views = {named<VkImageView>("swapchain 0"), named<VkImageView>("swapchain 1")};

    // Only vkFreeMemory is faked on the allocator, so releasing a block's memory logs "free"
    // followed by the record's name.
    GpuAllocator allocator;
    allocator.device = d.handle;
    allocator.vkFreeMemory = fake_free_memory;
    // image() and buffer() read r_.allocator, so they work only from this point on. The font atlas
    // below is the first record to use them.
    r_.allocator = allocator;

    r_.imgui_pipeline = named<VkPipeline>("imgui");
    r_.font_atlas_image = image("font atlas");
    r_.post_processing_pipeline = named<VkPipeline>("post processing");
    r_.storage_image_set_layout = named<VkDescriptorSetLayout>("storage images");
    r_.texture_set_layout = named<VkDescriptorSetLayout>("textures");
    r_.storage_image_pool = named<VkDescriptorPool>("storage images");
    r_.texture_pool = named<VkDescriptorPool>("textures");
    // The samplers are named by their index, so the log shows them in release order, "sampler 0"
    // through "sampler 3".
    for (int i = 0; i < 4; ++i) r_.samplers[i] = named<VkSampler>(std::to_string(i));
    r_.constant_buffer = buffer("constant data");
    r_.depth_images = {image("depth 0"), image("depth 1")};
    r_.graphics_pipeline = named<VkPipeline>("graphics");
    r_.pipeline_layout = named<VkPipelineLayout>("layout");
    r_.pipeline_cache = named<VkPipelineCache>("cache");
    r_.command_pool = named<VkCommandPool>("pool");
    // The command buffers are null handles. Only their count of 2 reaches the fake, as "x2".
    r_.command_buffers = {VkCommandBuffer{}, VkCommandBuffer{}};
    r_.frame_fences = {named<VkFence>("0"), named<VkFence>("1")};
    r_.present_semaphores = {named<VkSemaphore>("0"), named<VkSemaphore>("1")};
    // Two default entries per frame slot vector; the order test fills only some of them, and the
    // empty ones must add no entries.
    r_.frame_accel_slots.resize(2);
    r_.frame_buffer_slots_a.resize(2);
    r_.frame_buffer_slots_b.resize(2);
  }
  void TearDown() override { g_log = nullptr; }

  // Each record gets a memory block of its own, so that its release shows up
  // as a "free" entry right where it happens.
  GpuAllocation allocation(const std::string& name) {
    // Each allocation registers its own block in the allocator's book and memory list, then books
    // its 16 bytes there.
    GpuAllocator& allocator = *r_.allocator;
    // A fresh memory type for every call makes add_block start a new block rather than share one.
    // That way each record owns a distinct VkDeviceMemory handle.
    const BlockKind kind{next_memory_type_++, true, false};
    const uint32_t block = allocator.book.add_block(kind, 1024);
    // The block index from the book may be past the end of the memory list, so the list grows to
    // reach it.
    if (allocator.blocks.size() <= block) allocator.blocks.resize(block + 1);
    allocator.blocks[block].memory = named<VkDeviceMemory>(name);
    const auto placement = allocator.book.allocate(kind, 16, 1, name);
    return GpuAllocation{placement->allocation_id, allocator.blocks[block].memory, placement->offset, 16, nullptr};
  }
  // The memory, image and view all carry the record's name, so its release reads "view X", "image
  // X", "free X".
  GpuImage image(const std::string& name) {
    return GpuImage{allocation(name), named<VkImage>(name), named<VkImageView>(name)};
  }
  GpuBuffer buffer(const std::string& name) { return GpuBuffer{allocation(name), named<VkBuffer>(name), 0}; }
  // The structure handle and its backing buffer share a name. A release therefore logs
  // "acceleration structure X", then "buffer X", then "free X".
  Blas blas(const std::string& name) {
    Blas blas;
    blas.buffer = buffer(name);
    blas.handle = named<VkAccelerationStructureKHR>(name);
    return blas;
  }

  TeardownLog log_;
  Renderer r_;
  // Counts up once per allocation, giving each one its own block kind.
  uint32_t next_memory_type_ = 0;
};

TEST_F(Teardown, DestroysEveryObjectInTheFixedOrderEachAllocationRightAfterItsObject) {
  r_.mesh_pipeline = named<VkPipeline>("mesh");
  r_.primary_visibility_pipeline = named<VkPipeline>("primary visibility");
  // The acceleration structure functions are set, so the frame slot and model BLASes can be
  // destroyed. The last test drops them.
  r_.accel_fns = AccelerationStructureFunctions{};
  r_.accel_fns->vkDestroyAccelerationStructureKHR = fake_destroy_acceleration_structure;
  r_.model.images = {image("model image 0"), image("model image 1")};
  r_.model.meshes.resize(2);
  r_.model.meshes[0].resize(2);
  r_.model.meshes[0][0].buffer = buffer("mesh 0.0");
  r_.model.meshes[0][1].buffer = buffer("mesh 0.1");
  r_.model.meshes[1].resize(1);
  r_.model.meshes[1][0].buffer = buffer("mesh 1.0");
  r_.frame_accel_slots[1] = blas("frame slot blas");
  r_.frame_buffer_slots_a[0] = buffer("slot a");
  r_.frame_buffer_slots_b[1] = buffer("slot b");
  r_.model.blases = {blas("blas 0"), blas("blas 1")};

  // Stderr must stay empty. No audio track is set, so there is no stop to report, and every
  // allocation is freed before the allocator goes.
  testing::internal::CaptureStderr();
  destroy_renderer(r_);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // no track, no leak

  // Each allocation's "free" comes right after its own object's entries. Unset frame slots add
  // nothing, and the device goes before the surface and instance.
  const std::vector<std::string> expected = {
      "wait idle",
      "pipeline imgui",
      "view font atlas", "image font atlas", "free font atlas",
      "pipeline mesh", "pipeline primary visibility", "pipeline post processing",
      "view model image 0", "image model image 0", "free model image 0",
      "view model image 1", "image model image 1", "free model image 1",
      "buffer mesh 0.0", "free mesh 0.0", "buffer mesh 0.1", "free mesh 0.1", "buffer mesh 1.0", "free mesh 1.0",
      "acceleration structure frame slot blas", "buffer frame slot blas", "free frame slot blas",
      "buffer slot a", "free slot a", "buffer slot b", "free slot b",
      "acceleration structure blas 0", "buffer blas 0", "free blas 0",
      "acceleration structure blas 1", "buffer blas 1", "free blas 1",
      "descriptor pool textures", "set layout textures", "descriptor pool storage images",
      "set layout storage images",
      "sampler 0", "sampler 1", "sampler 2", "sampler 3",
      "buffer constant data", "free constant data",
      "view depth 0", "image depth 0", "free depth 0", "view depth 1", "image depth 1", "free depth 1",
      "pipeline graphics", "pipeline layout layout", "pipeline cache cache",
      "free command buffers pool x2", "command pool pool",
      "fence 0", "fence 1", "semaphore 0", "semaphore 1",
      "view swapchain 0", "view swapchain 1", "swapchain swapchain",
      "device device", "surface surface", "instance instance",
  };
  EXPECT_EQ(log_.entries, expected);
  // The allocator and the allocations are emptied, so the record no longer refers to freed memory.
  EXPECT_FALSE(r_.allocator.has_value());
  EXPECT_FALSE(r_.constant_buffer.allocation.has_value());
  EXPECT_FALSE(r_.depth_images[1].allocation.has_value());
}

TEST_F(Teardown, AFailedTrackStopIsReportedAndTeardownGoesOn) {
  // A default AudioTrack has no stream behind it, so stopping it fails. The test expects BASS
  // error code 5 on stderr.
  r_.audio_track = AudioTrack{};  // no open stream behind it: the stop fails with error 5
  testing::internal::CaptureStderr();
  destroy_renderer(r_);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to stop audio track: BASS Error Code: 5\n");
  ASSERT_GE(log_.entries.size(), 2u);
  // Entry 1 is still the imgui pipeline, right after the wait, and the last entry is the instance,
  // so the failed stop skips no destruction.
  EXPECT_EQ(log_.entries[1], "pipeline imgui");
  EXPECT_EQ(log_.entries.back(), "instance instance");
  // Teardown leaves the track in the record after the failed stop.
  EXPECT_TRUE(r_.audio_track.has_value());  // released with the record, not here
}

TEST_F(Teardown, AnAccelerationStructureWithoutRayTracingStopsTheProgram) {
  // A BLAS is present but accel_fns is never set, so there is no function to destroy it.
  // destroy_renderer must end the process with a message that mentions the acceleration structure.
  r_.model.blases = {blas("blas 0")};
  EXPECT_DEATH(destroy_renderer(r_), "acceleration structure");
}

}  // namespace
