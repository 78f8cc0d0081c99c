#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "assets/gltf_model.hpp"
#include "common/result.hpp"

// What the model loader takes from a glTF conversion: the counts that number
// and size the model's pre-built resources.
struct PrimitiveCounts {
  uint32_t vertex_count = 0;  // positions after optimize_mesh
  uint32_t index_count = 0;
  uint32_t material = 0;
  bool operator==(const PrimitiveCounts&) const = default;
};

struct ModelCounts {
  std::vector<std::vector<PrimitiveCounts>> meshes;  // per glTF mesh, primitives in order
  std::vector<uint8_t> image_usages;                 // per glTF image, as TextureImage::usage
  size_t material_count = 0;
  bool operator==(const ModelCounts&) const = default;
};

// The counts of a converted model.
ModelCounts model_counts(const ImportedModel& model);

// The counts that model_counts(convert_gltf_model(path)) gives, from only the
// work that decides them: every primitive is read, turned into a triangle
// list, checked and its equal vertices counted once, and the materials decide
// each image's usage. No pixel is decoded and no vertex reordered, and the
// scene's nodes and animations are not read, so a file whose images or nodes
// the full conversion refuses can still be counted.
Result<ModelCounts> count_gltf_model(const std::filesystem::path& path);
