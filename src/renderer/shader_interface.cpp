/*
 * Builds the bindless descriptor interface that the pipelines share. It creates four immutable
 * samplers, two set layouts, one pipeline layout over both sets with a single push range, and one
 * pool and one set for each layout. The large image arrays are update-after-bind, partially bound
 * and variably sized. Steps run in dependency order: the samplers before the texture layout that
 * embeds them, the layouts before the pipeline layout, and each pool before its set. Any failing
 * Vulkan call returns its result code through VK_CHECK. The file also creates the host-visible
 * constant buffer that shaders reach by device address.
 */
#include "renderer/shader_interface.hpp"

#include "renderer/specialization_data.hpp"
#include "renderer/vk_check.hpp"

#include <span>

namespace {

// These flags let descriptors be written while a set is bound, let array entries stay unwritten
// when shaders do not use them, and let a set be allocated with its own array length. Vulkan
// allows the variable count only on the highest binding, which is why the texture layout puts them
// on binding 1.
constexpr VkDescriptorBindingFlags kBindlessFlags =
    VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT | VK_DESCRIPTOR_BINDING_UPDATE_UNUSED_WHILE_PENDING_BIT |
    VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT | VK_DESCRIPTOR_BINDING_VARIABLE_DESCRIPTOR_COUNT_BIT;
constexpr VkShaderStageFlags kSetStages = VK_SHADER_STAGE_FRAGMENT_BIT | VK_SHADER_STAGE_COMPUTE_BIT;

Result<VkDescriptorSetLayout> create_set_layout(const DeviceFunctions& device,
                                                std::span<const VkDescriptorSetLayoutBinding> bindings,
                                                std::span<const VkDescriptorBindingFlags> binding_flags) {
  // Vulkan requires the per-binding flag count to be zero or equal to the binding count. Both
  // callers pass arrays of matching length, 1 and 1, then 2 and 2.
  VkDescriptorSetLayoutBindingFlagsCreateInfo flags_info{};
  flags_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO;
  flags_info.bindingCount = static_cast<uint32_t>(binding_flags.size());
  flags_info.pBindingFlags = binding_flags.data();
  VkDescriptorSetLayoutCreateInfo create_info{};
  create_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  create_info.pNext = &flags_info;
  // A layout with update-after-bind bindings needs this flag. Its sets must then come from a pool
  // created with the matching update-after-bind flag, as create_pool does.
  create_info.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT;
  create_info.bindingCount = static_cast<uint32_t>(bindings.size());
  create_info.pBindings = bindings.data();
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  VK_CHECK(device.vkCreateDescriptorSetLayout(device.handle, &create_info, nullptr, &layout));
  return layout;
}

Result<VkDescriptorPool> create_pool(const DeviceFunctions& device, std::span<const VkDescriptorPoolSize> sizes) {
  VkDescriptorPoolCreateInfo create_info{};
  create_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  create_info.flags = VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT;
  // Each pool serves exactly one set, allocated right after the pool is created.
  create_info.maxSets = 1;
  create_info.poolSizeCount = static_cast<uint32_t>(sizes.size());
  create_info.pPoolSizes = sizes.data();
  VkDescriptorPool pool = VK_NULL_HANDLE;
  VK_CHECK(device.vkCreateDescriptorPool(device.handle, &create_info, nullptr, &pool));
  return pool;
}

Result<VkDescriptorSet> allocate_set(const DeviceFunctions& device, VkDescriptorPool pool,
                                     VkDescriptorSetLayout layout) {
  // The variable-count binding gets the full 4096 entries. This count may not exceed the count
  // declared in the layout binding.
  const uint32_t variable_count = kBindlessDescriptorCount;
  VkDescriptorSetVariableDescriptorCountAllocateInfo count_info{};
  count_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_VARIABLE_DESCRIPTOR_COUNT_ALLOCATE_INFO;
  count_info.descriptorSetCount = 1;
  count_info.pDescriptorCounts = &variable_count;
  VkDescriptorSetAllocateInfo allocate_info{};
  allocate_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  allocate_info.pNext = &count_info;
  allocate_info.descriptorPool = pool;
  allocate_info.descriptorSetCount = 1;
  allocate_info.pSetLayouts = &layout;
  VkDescriptorSet set = VK_NULL_HANDLE;
  VK_CHECK(device.vkAllocateDescriptorSets(device.handle, &allocate_info, &set));
  return set;
}

}  // namespace

VkSamplerCreateInfo sampler_create_info(uint32_t index, float max_anisotropy) {
  // The index picks the mode. Example: index 3 is linear because it is 2 or more, and clamped
  // because it is odd. Index 0 is nearest and repeat.
  const bool linear = index >= 2;
  const bool repeat = index % 2 == 0;
  const VkFilter filter = linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  const VkSamplerAddressMode address =
      repeat ? VK_SAMPLER_ADDRESS_MODE_REPEAT : VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;

  VkSamplerCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  info.magFilter = filter;
  info.minFilter = filter;
  info.mipmapMode = linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
  info.addressModeU = address;
  info.addressModeV = address;
  info.addressModeW = address;
  info.mipLodBias = 0.0f;
  info.anisotropyEnable = linear ? VK_TRUE : VK_FALSE;
  // Anisotropy applies only to the linear samplers. With anisotropy disabled, the 0 here is
  // ignored.
  info.maxAnisotropy = linear ? max_anisotropy : 0.0f;
  info.compareEnable = VK_FALSE;
  info.compareOp = VK_COMPARE_OP_NEVER;
  info.minLod = 0.0f;
  // A maxLod of 1000 puts no practical limit on the mip chain. The border colour is only read by
  // clamp-to-border, which none of these modes uses.
  info.maxLod = 1000.0f;
  info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
  info.unnormalizedCoordinates = VK_FALSE;
  return info;
}

Result<ShaderInterface> create_shader_interface(const DeviceFunctions& device, float max_anisotropy,
                                                const DebugNames& debug_names) {
  ShaderInterface result;
  // The names follow the same index order as sampler_create_info.
  static const char* const kSamplerNames[] = {"Sampler Nearest Repeat", "Sampler Nearest Clamp",
                                              "Sampler Linear Repeat", "Sampler Linear Clamp"};
  for (uint32_t index = 0; index < result.samplers.size(); ++index) {
    const VkSamplerCreateInfo info = sampler_create_info(index, max_anisotropy);
    VK_CHECK(device.vkCreateSampler(device.handle, &info, nullptr, &result.samplers[index]));
    set_debug_name(debug_names, result.samplers[index], kSamplerNames[index]);
  }

  const VkDescriptorSetLayoutBinding storage_binding{0, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, kBindlessDescriptorCount,
                                                     kSetStages, nullptr};
  const VkDescriptorBindingFlags storage_flags[] = {kBindlessFlags};
  auto storage_layout = create_set_layout(device, {&storage_binding, 1}, storage_flags);
  if (!storage_layout) return std::move(storage_layout).error();
  result.storage_image_set_layout = *storage_layout;
  set_debug_name(debug_names, result.storage_image_set_layout, "Storage Image Set Layout");

  // Binding 0 bakes the four samplers in as immutable samplers, so it never needs to be written.
  // Shaders pick a sampler by its index in the order above.
  const VkDescriptorSetLayoutBinding texture_bindings[] = {
      {0, VK_DESCRIPTOR_TYPE_SAMPLER, static_cast<uint32_t>(result.samplers.size()), kSetStages,
       result.samplers.data()},
      {1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, kBindlessDescriptorCount, kSetStages, nullptr},
  };
  // The sampler binding has fixed size and takes no flags. The bindless flags go on binding 1
  // only, the last binding.
  const VkDescriptorBindingFlags texture_flags[] = {0, kBindlessFlags};
  auto texture_layout = create_set_layout(device, texture_bindings, texture_flags);
  if (!texture_layout) return std::move(texture_layout).error();
  result.texture_set_layout = *texture_layout;
  set_debug_name(debug_names, result.texture_set_layout, "Texture Set Layout");

  // The array order fixes the set numbers: storage images are set 0 and textures are set 1.
  const VkDescriptorSetLayout set_layouts[] = {result.storage_image_set_layout, result.texture_set_layout};
  // One 32-byte range starting at offset 0, visible to every stage.
  const VkPushConstantRange push_range{VK_SHADER_STAGE_ALL, 0, kPushConstantSize};
  VkPipelineLayoutCreateInfo layout_info{};
  layout_info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  layout_info.setLayoutCount = 2;
  layout_info.pSetLayouts = set_layouts;
  layout_info.pushConstantRangeCount = 1;
  layout_info.pPushConstantRanges = &push_range;
  VK_CHECK(device.vkCreatePipelineLayout(device.handle, &layout_info, nullptr, &result.pipeline_layout));
  set_debug_name(debug_names, result.pipeline_layout, "Pipeline Layout");

  const VkDescriptorPoolSize storage_sizes[] = {{VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, kBindlessDescriptorCount}};
  auto storage_pool = create_pool(device, storage_sizes);
  if (!storage_pool) return std::move(storage_pool).error();
  result.storage_image_pool = *storage_pool;
  set_debug_name(debug_names, result.storage_image_pool, "Storage Image Pool");
  auto storage_set = allocate_set(device, result.storage_image_pool, result.storage_image_set_layout);
  if (!storage_set) return std::move(storage_set).error();
  result.storage_image_set = *storage_set;
  set_debug_name(debug_names, result.storage_image_set, "Storage Image Set");

  // The four immutable sampler descriptors still count against the pool, so the pool reserves four
  // sampler descriptors next to the 4096 sampled images.
  const VkDescriptorPoolSize texture_sizes[] = {{VK_DESCRIPTOR_TYPE_SAMPLER, 4},
                                                {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, kBindlessDescriptorCount}};
  auto texture_pool = create_pool(device, texture_sizes);
  if (!texture_pool) return std::move(texture_pool).error();
  result.texture_pool = *texture_pool;
  set_debug_name(debug_names, result.texture_pool, "Texture Pool");
  auto texture_set = allocate_set(device, result.texture_pool, result.texture_set_layout);
  if (!texture_set) return std::move(texture_set).error();
  result.texture_set = *texture_set;
  set_debug_name(debug_names, result.texture_set, "Texture Set");
  return result;
}

Result<GpuBuffer> create_constant_buffer(const DeviceFunctions& device, GpuAllocator& allocator,
                                         uint32_t image_count) {
  VkBufferCreateInfo create_info{};
  create_info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  // The size scales with the image count through constant_buffer_size, so each swapchain image
  // gets its own slot.
  create_info.size = constant_buffer_size(image_count);
  // Device-address usage lets shaders read the buffer through the address passed in specialization
  // constants. CpuToGpu memory lets the host write it every frame.
  create_info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
  create_info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  return create_gpu_buffer(device, allocator, create_info, MemoryLocation::CpuToGpu, "Constant Data");
}
