/*
 * Converts a glTF file and reduces it to the numbers the loader needs. For each primitive it keeps
 * the vertex and index counts as u32 values plus the primitive's material. For each image it keeps
 * whether the image was converted. It also keeps the number of materials.
 */
#include "model/model_counts.hpp"

#include <limits>
#include <string>

namespace {

// Returns an error instead of truncating; 2^32 positions would otherwise wrap to 0.
Result<uint32_t> count_u32(size_t count, const char* what) {
  if (count > std::numeric_limits<uint32_t>::max()) {
    return Error(std::string("The model's ") + what + " count " + std::to_string(count) + " does not fit 32 bits");
  }
  return static_cast<uint32_t>(count);
}

}  // namespace

Result<ModelCounts> model_counts(const ImportedModel& model) {
  ModelCounts counts;
  counts.meshes.reserve(model.meshes.size());
  for (const std::vector<MeshPrimitive>& mesh : model.meshes) {
    // Each mesh gets one entry in order, even a mesh with no primitives, so the mesh positions
    // match the model's.
    std::vector<PrimitiveCounts>& primitives = counts.meshes.emplace_back();
    primitives.reserve(mesh.size());
    for (const MeshPrimitive& primitive : mesh) {
      Result<uint32_t> vertices = count_u32(primitive.positions.size(), "vertex");
      if (!vertices) return std::move(vertices).error();
      Result<uint32_t> indices = count_u32(primitive.indices.size(), "index");
      if (!indices) return std::move(indices).error();
      primitives.push_back({*vertices, *indices, primitive.material});
    }
  }
  counts.images_used.reserve(model.images.size());
  for (const TextureImage& image : model.images) counts.images_used.push_back(!image_unconverted(image));
  counts.material_count = model.materials.size();
  return counts;
}

Result<ModelCounts> convert_model_counts(const std::filesystem::path& path) {
  Result<ImportedModel> model = convert_gltf_model(path);
  if (!model) return std::move(model).error();
  return model_counts(*model);
}
