#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "assets/gltf_model.hpp"
#include "common/result.hpp"

// What the loader takes from the glTF conversion: the number of meshes and of
// primitives per mesh with each primitive's counts and material, which images
// a material uses, and the number of materials. The resources hold the data;
// these numbers name them and say how much of it the draws read.
struct PrimitiveCounts {
  uint32_t vertex_count = 0;  // positions after optimize_mesh
  uint32_t index_count = 0;
  uint32_t material = 0;
  bool operator==(const PrimitiveCounts&) const = default;
};

struct ModelCounts {
  std::vector<std::vector<PrimitiveCounts>> meshes;  // per glTF mesh, primitives in order
  std::vector<bool> images_used;                     // one per glTF image, used or not
  size_t material_count = 0;
  uint64_t source_stamp = 0;  // every resource of the model must carry it
  bool operator==(const ModelCounts&) const = default;
};

// The counts of a converted model. Errors when a count does not fit 32 bits.
Result<ModelCounts> model_counts(const ImportedModel& model);

// The counts that model_counts(convert_gltf_model(path)) gives, from only the
// work that decides them: every primitive is read, turned into a triangle
// list, checked, and its equal vertices counted once; the materials decide
// which images are used. No pixel is decoded and no vertex reordered, and the
// scene's nodes and animations are not read, so a file whose pixels or nodes
// the full conversion refuses can still be counted.
//
// When the document has been read, `alongside` (if given) runs side by side
// with the primitives' counting, on another thread, with the layout: these
// counts with every primitive's numbers still zero, which is all that names
// the model's resources. It runs at most once and has finished on return.
using CountLayoutJob = std::function<void(const ModelCounts& layout)>;
Result<ModelCounts> count_gltf_model(const std::filesystem::path& path, const CountLayoutJob& alongside = {});
