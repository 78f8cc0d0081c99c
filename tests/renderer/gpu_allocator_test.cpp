/*
 * Tests how the allocator ranks memory types, how it widens flush ranges, and how it falls back
 * between heaps, using fake Vulkan entry points instead of a device. The device tables are built
 * by memory_properties and fed to memory_type_preferences, or installed into a GpuAllocator by the
 * fixture. Fixture tests must run SetUp before calling allocator(), because every fake reads and
 * writes the FakeDevice through the global `fake`. The fakes log each type asked for and each
 * range flushed, and TearDown checks that every block they handed out came back.
 */
#include "renderer/gpu_allocator.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr VkMemoryPropertyFlags kDevice = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags kVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlags kCoherent = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags kCached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
// Both AMD bits together; in the table below, types carrying them never appear in any expected
// preference list.
constexpr VkMemoryPropertyFlags kAmdCoherent =
    VK_MEMORY_PROPERTY_DEVICE_COHERENT_BIT_AMD | VK_MEMORY_PROPERTY_DEVICE_UNCACHED_BIT_AMD;
constexpr VkDeviceSize kMiB = 1ull << 20;
constexpr VkDeviceSize kGiB = 1ull << 30;

// One memory type as the tables describe it: its property flags and the index of the heap it draws
// from.
struct Type {
  VkMemoryPropertyFlags flags;
  uint32_t heap;
};

// Builds device properties from heap sizes and types, with each type's heap index pointing into
// `heaps`.
VkPhysicalDeviceMemoryProperties memory_properties(std::vector<VkDeviceSize> heaps, std::vector<Type> types) {
  VkPhysicalDeviceMemoryProperties properties{};
  properties.memoryHeapCount = static_cast<uint32_t>(heaps.size());
  for (size_t i = 0; i < heaps.size(); ++i) properties.memoryHeaps[i].size = heaps[i];
  properties.memoryTypeCount = static_cast<uint32_t>(types.size());
  for (size_t i = 0; i < types.size(); ++i) {
    properties.memoryTypes[i] = {types[i].flags, types[i].heap};
    // A heap is marked device-local as soon as any device-local type uses it; in kNvidiaWindow
    // type 5 marks heap 2, while heap 1 stays unmarked.
    if (types[i].flags & kDevice) properties.memoryHeaps[types[i].heap].flags |= VK_MEMORY_HEAP_DEVICE_LOCAL_BIT;
  }
  return properties;
}

// The memory heaps and types of real devices, as vulkaninfo reports them.
// A discrete NVIDIA GPU without resizable BAR: the CPU reaches its memory
// only through a 256 MiB window (heap 2).
const VkPhysicalDeviceMemoryProperties kNvidiaWindow = memory_properties(
    {8 * kGiB, 16 * kGiB, 256 * kMiB},
    {{0, 1}, {kDevice, 0}, {kDevice, 0}, {kVisible | kCoherent, 1}, {kVisible | kCoherent | kCached, 1},
     {kDevice | kVisible | kCoherent, 2}});
// The same with resizable BAR: all of its memory is host-visible.
const VkPhysicalDeviceMemoryProperties kNvidiaResizableBar = memory_properties(
    {8 * kGiB, 16 * kGiB},
    {{0, 1}, {kDevice, 0}, {kVisible | kCoherent, 1}, {kVisible | kCoherent | kCached, 1},
     {kDevice | kVisible | kCoherent, 0}});
// A discrete AMD GPU (RADV) without resizable BAR, with its device-coherent
// types, which need a feature the player does not enable.
const VkPhysicalDeviceMemoryProperties kAmdWindow = memory_properties(
    {16 * kGiB - 256 * kMiB, 16 * kGiB, 256 * kMiB},
    {{kDevice, 0}, {kDevice | kVisible | kCoherent, 2}, {kVisible | kCoherent, 1},
     {kVisible | kCoherent | kCached, 1}, {kDevice | kAmdCoherent, 0},
     {kDevice | kVisible | kCoherent | kAmdCoherent, 2}, {kVisible | kCoherent | kAmdCoherent, 1},
     {kVisible | kCoherent | kCached | kAmdCoherent, 1}});
// An integrated Intel GPU (ANV): one heap of system memory, all device-local.
const VkPhysicalDeviceMemoryProperties kIntegrated = memory_properties(
    {12 * kGiB}, {{kDevice, 0}, {kDevice | kVisible | kCoherent, 0}, {kDevice | kVisible | kCoherent | kCached, 0}});
// A mobile GPU whose cached memory is not coherent.
const VkPhysicalDeviceMemoryProperties kCachedNotCoherent = memory_properties(
    {4 * kGiB}, {{kDevice, 0}, {kDevice | kVisible | kCoherent, 0}, {kDevice | kVisible | kCached, 0}});
// lavapipe: one heap, one type with everything.
const VkPhysicalDeviceMemoryProperties kLavapipe =
    memory_properties({16 * kGiB}, {{kDevice | kVisible | kCoherent | kCached, 0}});

// Every bit set, so no memory type is excluded.
constexpr uint32_t kAllTypes = ~0u;

TEST(MemoryTypePreferences, OnRealDevices) {
  struct Case {
    const char* label;
    const VkPhysicalDeviceMemoryProperties* device;
    uint32_t type_bits;
    MemoryLocation location;
    std::vector<uint32_t> preferences;
  };
  using enum MemoryLocation;
  // Each list is the order of types to try, best first; type_bits filters it, e.g. 0b110 allows
  // only types 1 and 2, neither host-visible, so CpuReadWrite gets an empty list.
  const Case cases[] = {
      {"nvidia window: gpu only", &kNvidiaWindow, kAllTypes, GpuOnly, {1, 2, 5, 0, 3, 4}},
      {"nvidia window: written each frame, in the window", &kNvidiaWindow, kAllTypes, CpuToGpu, {5, 3, 4}},
      {"nvidia window: read back, from cached host memory", &kNvidiaWindow, kAllTypes, CpuReadWrite, {4, 3, 5}},
      {"nvidia window: a buffer's type bits", &kNvidiaWindow, 0b111110, CpuReadWrite, {4, 3, 5}},
      {"nvidia resizable bar: gpu only", &kNvidiaResizableBar, kAllTypes, GpuOnly, {1, 4, 0, 2, 3}},
      {"nvidia resizable bar: written each frame", &kNvidiaResizableBar, kAllTypes, CpuToGpu, {4, 2, 3}},
      {"nvidia resizable bar: read back", &kNvidiaResizableBar, kAllTypes, CpuReadWrite, {3, 2, 4}},
      {"amd window: gpu only", &kAmdWindow, kAllTypes, GpuOnly, {0, 1, 2, 3}},
      {"amd window: written each frame", &kAmdWindow, kAllTypes, CpuToGpu, {1, 2, 3}},
      {"amd window: read back", &kAmdWindow, kAllTypes, CpuReadWrite, {3, 1, 2}},
      {"integrated: gpu only", &kIntegrated, kAllTypes, GpuOnly, {0, 1, 2}},
      {"integrated: written each frame, uncached", &kIntegrated, kAllTypes, CpuToGpu, {1, 2}},
      {"integrated: read back, cached", &kIntegrated, kAllTypes, CpuReadWrite, {2, 1}},
      {"cached not coherent: written each frame", &kCachedNotCoherent, kAllTypes, CpuToGpu, {1}},
      {"cached not coherent: read back, cached", &kCachedNotCoherent, kAllTypes, CpuReadWrite, {2, 1}},
      {"lavapipe: gpu only", &kLavapipe, kAllTypes, GpuOnly, {0}},
      {"lavapipe: written each frame", &kLavapipe, kAllTypes, CpuToGpu, {0}},
      {"lavapipe: read back", &kLavapipe, kAllTypes, CpuReadWrite, {0}},
      {"nothing allowed", &kLavapipe, 0, GpuOnly, {}},
      {"no host-visible type allowed", &kNvidiaWindow, 0b110, CpuReadWrite, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(memory_type_preferences(*c.device, c.type_bits, c.location), c.preferences) << c.label;
  }
}

// The range starts rounded down and ends rounded up to whole atoms, then ends no later than the
// block: 100+10 with atom 64 becomes 64..128, size 64; 1000+20 would end at 1024 but is cut to
// 1020, size 60.
TEST(FlushRange, WidensToWholeAtomsWithinTheBlock) {
  struct Case {
    VkDeviceSize offset, size, atom, block_size;
    FlushRange range;
  };
  const Case cases[] = {
      {0, 256, 64, 1024, {0, 256}},
      {100, 10, 64, 1024, {64, 64}},
      {1000, 20, 64, 1020, {960, 60}},  // the block's end is not a whole atom
      {5, 3, 1, 100, {5, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flush_range(c.offset, c.size, c.atom, c.block_size), c.range) << c.offset << " + " << c.size;
  }
}

// A device behind fake calls: memory of the types in `failing` cannot be had.
struct FakeDevice {
  // Memory types whose allocation returns VK_ERROR_OUT_OF_DEVICE_MEMORY.
  std::vector<uint32_t> failing;
  std::vector<uint32_t> tried;  // memory types asked for, in order
  // The zeroed host buffer behind each live handle; an empty map at TearDown means every block was
  // freed.
  std::map<VkDeviceMemory, void*> host;
  // Starts at 1 so no handle handed out equals VK_NULL_HANDLE.
  uintptr_t next_handle = 1;
  // Every range passed to the flush call, appended in call order.
  std::vector<VkMappedMemoryRange> flushed;
};
// Global because the fakes are plain function pointers with no user data; it is set only while a
// fixture test runs.
FakeDevice* fake = nullptr;

VKAPI_ATTR VkResult VKAPI_CALL fake_allocate(VkDevice, const VkMemoryAllocateInfo* info, const VkAllocationCallbacks*,
                                             VkDeviceMemory* memory) {
  // Logged before the failure check, so failed tries also show up in `tried`.
  fake->tried.push_back(info->memoryTypeIndex);
  for (uint32_t type : fake->failing) {
    if (type == info->memoryTypeIndex) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
  }
  *memory = reinterpret_cast<VkDeviceMemory>(fake->next_handle++);
  // Each block is backed by 64 zeroed bytes, whatever size was asked for.
  fake->host[*memory] = std::calloc(1, 64);
  return VK_SUCCESS;
}
VKAPI_ATTR void VKAPI_CALL fake_free(VkDevice, VkDeviceMemory memory, const VkAllocationCallbacks*) {
  std::free(fake->host[memory]);
  fake->host.erase(memory);
}
// Ignores offset and size and hands out the start of the block's buffer; `at` throws on a handle
// that was never allocated.
VKAPI_ATTR VkResult VKAPI_CALL fake_map(VkDevice, VkDeviceMemory memory, VkDeviceSize, VkDeviceSize,
                                        VkMemoryMapFlags, void** data) {
  *data = fake->host.at(memory);
  return VK_SUCCESS;
}
VKAPI_ATTR void VKAPI_CALL fake_unmap(VkDevice, VkDeviceMemory) {}
VKAPI_ATTR VkResult VKAPI_CALL fake_flush(VkDevice, uint32_t count, const VkMappedMemoryRange* ranges) {
  // Records the ranges and always succeeds, so tests judge flushing only by what was recorded.
  fake->flushed.insert(fake->flushed.end(), ranges, ranges + count);
  return VK_SUCCESS;
}

class FallbackAllocation : public ::testing::Test {
 protected:
  void SetUp() override { fake = &device_; }
  // The allocator is destroyed first so its blocks go back through fake_free while `fake` still
  // points at this device.
  void TearDown() override {
    destroy_gpu_allocator(allocator_);
    EXPECT_TRUE(device_.host.empty()) << "every block is returned";
    fake = nullptr;
  }

  // Installs the fakes and the device table; the atom size of 64 sets the flush widths the flush
  // test expects.
  GpuAllocator& allocator(const VkPhysicalDeviceMemoryProperties& properties) {
    allocator_.vkAllocateMemory = fake_allocate;
    allocator_.vkFreeMemory = fake_free;
    allocator_.vkMapMemory = fake_map;
    allocator_.vkUnmapMemory = fake_unmap;
    allocator_.vkFlushMappedMemoryRanges = fake_flush;
    allocator_.memory_properties = properties;
    allocator_.non_coherent_atom_size = 64;
    return allocator_;
  }

  static AllocationRequest request(const char* name, VkDeviceSize size, MemoryLocation location) {
    AllocationRequest request;
    request.name = name;
    // Size, 16-byte alignment and all memory types allowed.
    request.requirements = {size, 16, kAllTypes};
    request.location = location;
    return request;
  }

  FakeDevice device_;
  GpuAllocator allocator_;
};

TEST_F(FallbackAllocation, TheNextHeapServesWhenTheFirstChoiceFails) {
  device_.failing = {5};
  GpuAllocator& gpu = allocator(kNvidiaWindow);
  // Type 5 (the window) fails, so the next preference, type 3 on heap 1, serves; type 3 is
  // coherent, so no flush is needed.
  auto constants = gpu_allocate(gpu, request("Constant Data", 4 * kMiB, MemoryLocation::CpuToGpu));
  ASSERT_TRUE(constants.ok()) << constants.error().chain();
  EXPECT_EQ(device_.tried, (std::vector<uint32_t>{5, 3})) << "the window, then uncached host memory";
  EXPECT_EQ(gpu.book.block_kind(constants->block)->memory_type, 3u);
  EXPECT_NE(constants->mapped, nullptr);
  EXPECT_FALSE(constants->needs_flush);

  // The live list keeps the request's name and the block that finally held it.
  const std::vector<LiveAllocation> live = gpu.book.live_allocations();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].name, "Constant Data");
  EXPECT_EQ(gpu.book.block_kind(live[0].block)->memory_type, 3u);
}

// The window is not asked for a block larger than itself: a validation error
// and an out-of-memory result on a real device.
TEST_F(FallbackAllocation, ABlockLargerThanAHeapIsNotAskedFor) {
  GpuAllocator& gpu = allocator(kNvidiaWindow);
  // 300 MiB is more than the 256 MiB window, so type 5 is skipped without a call and type 3
  // succeeds on its first try.
  auto large = gpu_allocate(gpu, request("Constant Data", 300 * kMiB, MemoryLocation::CpuToGpu));
  ASSERT_TRUE(large.ok()) << large.error().chain();
  EXPECT_EQ(device_.tried, std::vector<uint32_t>{3});
}

TEST_F(FallbackAllocation, WhenEveryHeapFailsTheErrorNamesEachTry) {
  device_.failing = {4, 3};
  GpuAllocator& gpu = allocator(kNvidiaWindow);
  // CpuReadWrite prefers 4, 3, 5; the failing 4 rules out type 3 on the same heap, and 314572800
  // bytes exceeds heap 2's 268435456.
  auto staging = gpu_allocate(gpu, request("Scratch Upload Buffer", 300 * kMiB, MemoryLocation::CpuReadWrite));
  ASSERT_FALSE(staging.ok());
  EXPECT_EQ(device_.tried, std::vector<uint32_t>{4}) << "type 3 shares the failed heap; the window is too small";
  // The cause lists every rejected type in preference order, joined by "; ", whether it failed on
  // the device or was never asked for.
  EXPECT_EQ(staging.error().chain(),
            "Failed to allocate Scratch Upload Buffer\n\nCaused by:\n"
            "    memory type 4 on heap 1: VK_ERROR_OUT_OF_DEVICE_MEMORY; memory type 5 on heap 2: a block of 314572800 "
            "bytes is larger than the heap (268435456 bytes)");
  // A failed request leaves nothing in the book.
  EXPECT_TRUE(gpu.book.live_allocations().empty());
}

TEST_F(FallbackAllocation, StagingInCachedMemoryThatIsNotCoherentIsFlushed) {
  GpuAllocator& gpu = allocator(kCachedNotCoherent);
  // The filler moves the staging allocation away from offset 0, so the widened start of its flush
  // range is really tested.
  auto filler = gpu_allocate(gpu, request("Earlier Upload", 40, MemoryLocation::CpuReadWrite));
  auto staging = gpu_allocate(gpu, request("Scratch Upload Buffer", 100, MemoryLocation::CpuReadWrite));
  ASSERT_TRUE(filler.ok() && staging.ok());
  EXPECT_EQ(gpu.book.block_kind(staging->block)->memory_type, 2u);
  EXPECT_TRUE(staging->needs_flush);
  // With a 64-byte atom, a staging range of, say, 48..148 widens to 0..192, which matches the
  // expected offset and size.
  ASSERT_TRUE(gpu_flush(gpu, *staging).ok());
  ASSERT_EQ(device_.flushed.size(), 1u);
  EXPECT_EQ(device_.flushed[0].memory, staging->memory);
  EXPECT_EQ(device_.flushed[0].offset, 0u) << "staging at " << staging->offset;
  EXPECT_EQ(device_.flushed[0].size, 192u);

  // On this device CpuToGpu may only use the coherent type 1, so gpu_flush makes no flush call.
  auto coherent = gpu_allocate(gpu, request("Constant Data", 100, MemoryLocation::CpuToGpu));
  ASSERT_TRUE(coherent.ok());
  ASSERT_TRUE(gpu_flush(gpu, *coherent).ok());
  EXPECT_EQ(device_.flushed.size(), 1u) << "coherent memory needs no flush";
}

}  // namespace
