#pragma once

#include "assets/gltf_model.hpp"
#include "common/result.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

// What the loader takes from the glTF conversion: the number of meshes and of
// primitives per mesh with each primitive's counts and material, which images
// a material uses, and the number of materials. The resources hold the data;
// these numbers name them and say how much of it the draws read.
struct PrimitiveCounts {
  uint32_t vertex_count = 0;
  uint32_t index_count = 0;
  uint32_t material = 0;
};

struct ModelCounts {
  std::vector<std::vector<PrimitiveCounts>> meshes;
  std::vector<bool> images_used;  // one per glTF image, used or not
  size_t material_count = 0;
};

// Errors when a count does not fit 32 bits.
Result<ModelCounts> model_counts(const ImportedModel& model);

// Converts the model file and keeps only its counts.
Result<ModelCounts> convert_model_counts(const std::filesystem::path& path);
