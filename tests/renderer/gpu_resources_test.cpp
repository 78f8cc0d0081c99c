// The allocator and the buffer and image records on a real device (the
// software driver is enough); skipped on a machine without any Vulkan device.
#include "renderer/gpu_allocator.hpp"
#include "renderer/vulkan_device.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

// Runs on whichever device choose_physical_device picks; SetUp skips the test where no loader,
// instance or device can be had.
class GpuResources : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loader = load_vulkan_loader();
    if (!loader) GTEST_SKIP() << loader.error().chain();
    loader_ = *loader;
    // The device always enables VK_KHR_swapchain, which needs VK_KHR_surface.
    const char* const extensions[] = {"VK_KHR_surface"};
    auto instance = create_instance(loader_, extensions);
    if (!instance) GTEST_SKIP() << instance.error().chain();
    auto instance_fns = load_instance_functions(loader_, *instance);
    ASSERT_TRUE(instance_fns) << instance_fns.error().chain();
    instance_ = *instance_fns;
    std::ostringstream device_list;
    // No device is requested by name, so the choice is left to the function; its device listing
    // goes to a stream that is not used.
    auto physical_device = choose_physical_device(instance_, std::nullopt, device_list);
    if (!physical_device) GTEST_SKIP() << physical_device.error().chain();
    auto setup = create_device(instance_, *physical_device, false, false);
    ASSERT_TRUE(setup) << setup.error().chain();
    auto device = load_device_functions(instance_, setup->device);
    ASSERT_TRUE(device) << device.error().chain();
    device_ = *device;
    // Kept in an optional because the release functions take the optional itself and stop the
    // program when it is empty.
    allocator_ = create_gpu_allocator(instance_, *physical_device, device_, DebugNames{});
  }

  // Torn down in reverse order of creation, each step only if it was reached, since SetUp may have
  // skipped partway.
  void TearDown() override {
    if (allocator_) destroy_gpu_allocator(*allocator_);
    if (device_.handle) device_.vkDestroyDevice(device_.handle, nullptr);
    if (instance_.handle) instance_.vkDestroyInstance(instance_.handle, nullptr);
    if (loader_.library) unload_vulkan_loader(loader_);
  }

  // A transfer-source buffer placed in CpuToGpu memory, so it comes back mapped.
  Result<GpuBuffer> mapped_buffer(VkDeviceSize size, const char* name) {
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    return create_gpu_buffer(device_, *allocator_, info, MemoryLocation::CpuToGpu, name);
  }

  // A 64x64 optimally tiled depth image with a depth-aspect view, made through create_gpu_image.
  Result<GpuImage> depth_image(const char* name) {
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = VK_FORMAT_D32_SFLOAT;
    info.extent = {64, 64, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = VK_FORMAT_D32_SFLOAT;
    view.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
    return create_gpu_image(device_, *allocator_, info, view, name);
  }

  VulkanLoader loader_;
  InstanceFunctions instance_;
  DeviceFunctions device_;
  std::optional<GpuAllocator> allocator_;
};

// Even with no usage bits asked for, allocate_buffer gives a device address; a null mapping shows
// the memory is GPU-only.
TEST_F(GpuResources, AllocateBufferAlwaysHasADeviceAddress) {
  auto buffer = allocate_buffer(device_, *allocator_, 256, 0, "BLAS Buffer");
  ASSERT_TRUE(buffer) << buffer.error().chain();
  EXPECT_NE(buffer->buffer, VK_NULL_HANDLE);
  EXPECT_NE(buffer->device_address, 0u);
  ASSERT_TRUE(buffer->allocation);
  EXPECT_EQ(buffer->allocation->mapped, nullptr);  // GPU only
  release_buffer(device_, allocator_, *buffer);
  // Releasing clears the buffer's allocation, which is what the double-release death test relies
  // on.
  EXPECT_FALSE(buffer->allocation);
}

TEST_F(GpuResources, SmallBuffersShareOneMappedBlockWithoutOverlapping) {
  auto first = mapped_buffer(1000, "Font Atlas Upload Buffer");
  auto second = mapped_buffer(1000, "Scratch Upload Buffer");
  ASSERT_TRUE(first && second);
  const GpuAllocation& a = *first->allocation;
  const GpuAllocation& b = *second->allocation;
  // Both share one block, and their ranges must not overlap.
  EXPECT_EQ(a.memory, b.memory);
  EXPECT_TRUE(a.offset + a.size <= b.offset || b.offset + b.size <= a.offset);
  ASSERT_NE(a.mapped, nullptr);
  ASSERT_NE(b.mapped, nullptr);
  // Each allocation's pointer is the block's mapping shifted by its offset, so the two pointers
  // differ exactly as the offsets do.
  EXPECT_EQ(static_cast<char*>(b.mapped) - static_cast<char*>(a.mapped),
            static_cast<std::ptrdiff_t>(b.offset) - static_cast<std::ptrdiff_t>(a.offset));
  // Filling both ranges must not overlap: the last byte of the first still holds 0xAB after the
  // second is filled.
  std::memset(a.mapped, 0xAB, a.size);
  std::memset(b.mapped, 0xCD, b.size);
  EXPECT_EQ(static_cast<unsigned char*>(a.mapped)[a.size - 1], 0xAB);

  EXPECT_EQ(allocator_->book.blocks().size(), 1u);
  release_buffer(device_, allocator_, *first);
  // The block stays while any allocation in it is live, and is freed with the last one.
  EXPECT_EQ(allocator_->book.blocks().size(), 1u);
  release_buffer(device_, allocator_, *second);
  EXPECT_TRUE(allocator_->book.blocks().empty());  // an empty block goes back to the device
}

// On a device whose one memory type is both device local and host visible, a
// block opened for GPU-only buffers is not mapped; a CPU-to-GPU buffer made
// later must not land in it.
TEST_F(GpuResources, MappedBuffersNeverShareABlockOpenedForGpuOnlyBuffers) {
  auto mesh = allocate_buffer(device_, *allocator_, 4096, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, "Mesh Buffer");
  ASSERT_TRUE(mesh) << mesh.error().chain();
  auto upload = mapped_buffer(4096, "Scratch Upload Buffer");
  ASSERT_TRUE(upload) << upload.error().chain();
  ASSERT_NE(upload->allocation->mapped, nullptr);
  std::memset(upload->allocation->mapped, 0x5A, 4096);
  // The GPU-only block is unmapped, so the mapped buffer must open a block of its own.
  EXPECT_NE(upload->allocation->memory, mesh->allocation->memory);

  // Later buffers of each kind join the block of their own kind.
  auto second_mesh = allocate_buffer(device_, *allocator_, 4096, 0, "Mesh Buffer");
  auto second_upload = mapped_buffer(64, "Font Atlas Upload Buffer");
  ASSERT_TRUE(second_mesh && second_upload);
  EXPECT_EQ(second_mesh->allocation->memory, mesh->allocation->memory);
  EXPECT_EQ(second_upload->allocation->memory, upload->allocation->memory);
  EXPECT_NE(second_upload->allocation->mapped, nullptr);
  // All four are released so the block list can be checked empty afterwards.
  for (GpuBuffer* buffer : {&*mesh, &*upload, &*second_mesh, &*second_upload}) {
    release_buffer(device_, allocator_, *buffer);
  }
  EXPECT_TRUE(allocator_->book.blocks().empty());
}

TEST_F(GpuResources, OptimalImagesLiveInOtherBlocksThanBuffers) {
  auto buffer = allocate_buffer(device_, *allocator_, 4096, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, "Mesh Buffer");
  auto image = depth_image("Depth Buffer");
  ASSERT_TRUE(buffer && image) << (image ? buffer.error().chain() : image.error().chain());
  // An optimally tiled image must not share a block with a buffer.
  EXPECT_NE(buffer->allocation->memory, image->allocation->memory);
  EXPECT_NE(image->view, VK_NULL_HANDLE);
  release_image(device_, allocator_, *image);
  release_buffer(device_, allocator_, *buffer);
  // destroy_gpu_allocator returns what was never released; empty means every allocation was given
  // back.
  EXPECT_TRUE(destroy_gpu_allocator(*allocator_).empty());
}

// A step that fails after the memory was allocated gives the memory back, so
// the emptied block returns to the device.
TEST_F(GpuResources, AFailedBindOrViewGivesItsAllocationBack) {
  // Each case breaks one entry point in a copy, and the real functions are put back before
  // releasing, so cleanup uses working calls.
  const DeviceFunctions real = device_;
  struct Case {
    const char* step;
    bool buffer_fails;  // else the image fails
    void (*break_step)(DeviceFunctions&);
  };
  const Case cases[] = {
      {"buffer bind", true,
       [](DeviceFunctions& d) {
         d.vkBindBufferMemory = [](VkDevice, VkBuffer, VkDeviceMemory, VkDeviceSize) {
           return VK_ERROR_OUT_OF_DEVICE_MEMORY;
         };
       }},
      {"image bind", false,
       [](DeviceFunctions& d) {
         d.vkBindImageMemory = [](VkDevice, VkImage, VkDeviceMemory, VkDeviceSize) {
           return VK_ERROR_OUT_OF_DEVICE_MEMORY;
         };
       }},
      {"image view", false,
       [](DeviceFunctions& d) {
         d.vkCreateImageView = [](VkDevice, const VkImageViewCreateInfo*, const VkAllocationCallbacks*,
                                  VkImageView*) { return VK_ERROR_OUT_OF_DEVICE_MEMORY; };
       }},
  };
  for (const Case& c : cases) {
    device_ = real;
    c.break_step(device_);
    // Both resources are made in every round; only the one whose step was broken fails.
    auto buffer = mapped_buffer(64, "Constant Data");
    auto image = depth_image("Depth Buffer");
    EXPECT_EQ(bool(buffer), !c.buffer_fails) << c.step;
    EXPECT_EQ(bool(image), c.buffer_fails) << c.step;
    const Error& error = c.buffer_fails ? buffer.error() : image.error();
    EXPECT_NE(error.chain().find("VK_ERROR_OUT_OF_DEVICE_MEMORY"), std::string::npos) << c.step;
    device_ = real;
    if (buffer) release_buffer(device_, allocator_, *buffer);
    if (image) release_image(device_, allocator_, *image);
    // The failed step gave back its memory, so after releasing the other resource no block is
    // left.
    EXPECT_TRUE(allocator_->book.blocks().empty()) << c.step;
  }
}

TEST_F(GpuResources, TheLeakReportNamesWhatWasNeverReleased) {
  auto kept = mapped_buffer(64, "Constant Data");
  auto image = depth_image("Depth Buffer");
  ASSERT_TRUE(kept && image);
  release_image(device_, allocator_, *image);
  // The buffer is destroyed directly, not released, so its allocation is still booked when the
  // allocator goes.
  device_.vkDestroyBuffer(device_.handle, kept->buffer, nullptr);
  // The report lists only the unreleased buffer, by its name, and the blocks are still returned to
  // the device.
  const auto leaks = destroy_gpu_allocator(*allocator_);
  ASSERT_EQ(leaks.size(), 1u);
  EXPECT_EQ(leaks[0].name, "Constant Data");
  EXPECT_TRUE(allocator_->book.blocks().empty());
}

TEST_F(GpuResources, ReleasingWithoutAnAllocatorOrTwiceStopsTheProgram) {
  auto buffer = mapped_buffer(64, "Constant Data");
  ASSERT_TRUE(buffer);
  release_buffer(device_, allocator_, *buffer);
  // A second release finds the allocation already cleared and stops the program.
  EXPECT_DEATH(release_buffer(device_, allocator_, *buffer), "holds no allocation");
  auto image = depth_image("Depth Buffer");
  ASSERT_TRUE(image);
  std::optional<GpuAllocator> dropped;
  // An empty optional stands for a dropped allocator; releasing into it stops the program.
  EXPECT_DEATH(release_image(device_, dropped, *image), "allocator was dropped");
  release_image(device_, allocator_, *image);
}

}  // namespace
