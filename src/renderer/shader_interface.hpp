#pragma once

#include "common/result.hpp"
#include "renderer/debug_names.hpp"
#include "renderer/gpu_allocator.hpp"
#include "renderer/vulkan_functions.hpp"

#include <array>
#include <cstdint>

// What the shaders are given besides their push constants: set 0 with up to
// 4096 storage images; set 1 with four immutable samplers and up to 4096
// sampled images; one 32-byte push range for every stage.
struct ShaderInterface {
  std::array<VkSampler, 4> samplers{};
  VkDescriptorSetLayout storage_image_set_layout = VK_NULL_HANDLE;
  VkDescriptorSetLayout texture_set_layout = VK_NULL_HANDLE;
  VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
  VkDescriptorPool storage_image_pool = VK_NULL_HANDLE;
  VkDescriptorSet storage_image_set = VK_NULL_HANDLE;
  VkDescriptorPool texture_pool = VK_NULL_HANDLE;
  VkDescriptorSet texture_set = VK_NULL_HANDLE;
};

constexpr uint32_t kBindlessDescriptorCount = 4096;
constexpr uint32_t kPushConstantSize = 32;

// Sampler 0: nearest, repeat; 1: nearest, clamp to edge; 2: linear, repeat,
// anisotropic; 3: linear, clamp to edge, anisotropic.
VkSamplerCreateInfo sampler_create_info(uint32_t index, float max_anisotropy);

// Creates the samplers, the set layouts, the pipeline layout, the pools and
// the sets, in that order. Error: the result code.
Result<ShaderInterface> create_shader_interface(const DeviceFunctions& device, float max_anisotropy,
                                                const DebugNames& debug_names);

// "Constant Data": one 8 MiB frame slot per swapchain image, CPU to GPU, mapped,
// with its device address.
Result<GpuBuffer> create_constant_buffer(const DeviceFunctions& device, GpuAllocator& allocator,
                                         uint32_t image_count);
