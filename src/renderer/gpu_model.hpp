#pragma once

#include "assets/resource_store.hpp"
#include "scene/model_animation.hpp"
#include "renderer/gpu_allocator.hpp"
#include "renderer/vulkan_functions.hpp"
#include "frame_data.h"

#include <cstdint>
#include <vector>

// One mesh primitive in GPU memory: its "Mesh Buffer" and the values the draws read.
struct GpuPrimitive {
  GpuBuffer buffer;
  uint64_t index_offset = 0;
  uint64_t meshlet_offset = 0;
  uint32_t vertex_count = 0;
  uint32_t index_count = 0;
  uint32_t meshlet_count = 0;
  uint32_t meshlet_aux_count = 0;
  uint32_t attribute_flags = 0;
  uint32_t material = 0;
  uint8_t index_format = 0;
};

// One bottom-level acceleration structure, built on `buffer` at offset 0.
struct Blas {
  VkAccelerationStructureGeometryKHR geometry{};  // kept: the build refers to it
  GpuBuffer buffer;
  VkAccelerationStructureKHR handle = VK_NULL_HANDLE;
  uint32_t primitive_count = 0;
};

// The loaded model; all lists are empty until a model is loaded.
struct Model {
  std::vector<GpuMaterial> materials;  // copied into every frame's constants
  std::vector<GpuImage> images;        // reached by the shaders through the texture set only
  std::vector<std::vector<GpuPrimitive>> meshes;  // one list per glTF mesh
  std::vector<Blas> blases;             // built only with ray tracing on
  ResourceBytes scene;                  // the scene resource file, header included
  std::vector<ModelAnimation> animations;
  uint64_t scene_version = 0;           // changes whenever `scene` or `animations` is replaced
};
