#include "assets/model_counts.hpp"

#include <tiny_gltf.h>

#include <string>

#include "assets/gltf_image.hpp"
#include "assets/gltf_import.hpp"
#include "assets/gltf_material.hpp"
#include "assets/gltf_optimize.hpp"
#include "assets/gltf_primitive.hpp"

namespace {

Result<PrimitiveCounts> count_primitive(const tinygltf::Model& document, const tinygltf::Primitive& source) {
  auto primitive = read_mesh_primitive(document, source);
  if (!primitive.ok()) return std::move(primitive).error();
  if (auto checked = check_mesh_primitive(*primitive); !checked.ok()) return std::move(checked).error();
  return PrimitiveCounts{static_cast<uint32_t>(unique_vertex_count(*primitive)),
                         static_cast<uint32_t>(primitive->indices.size()), primitive->material};
}

Result<ModelCounts> count(const std::filesystem::path& path) {
  auto imported = import_gltf(path, ImageDecoding::Skip);
  if (!imported.ok()) return std::move(imported).error();
  const tinygltf::Model& document = *imported;

  ModelCounts counts;
  for (size_t m = 0; m < document.meshes.size(); ++m) {
    std::vector<PrimitiveCounts>& primitives = counts.meshes.emplace_back();
    for (size_t p = 0; p < document.meshes[m].primitives.size(); ++p) {
      auto primitive = count_primitive(document, document.meshes[m].primitives[p]);
      if (!primitive.ok())
        return Error("mesh " + std::to_string(m) + " primitive " + std::to_string(p), std::move(primitive).error());
      primitives.push_back(*primitive);
    }
  }
  const std::vector<MaterialInfo> materials = convert_materials(document);
  counts.material_count = materials.size();
  counts.image_usages = image_usages(document.images.size(), materials);
  return counts;
}

}  // namespace

ModelCounts model_counts(const ImportedModel& model) {
  ModelCounts counts;
  for (const std::vector<MeshPrimitive>& mesh : model.meshes) {
    std::vector<PrimitiveCounts>& primitives = counts.meshes.emplace_back();
    for (const MeshPrimitive& primitive : mesh)
      primitives.push_back({static_cast<uint32_t>(primitive.positions.size()),
                            static_cast<uint32_t>(primitive.indices.size()), primitive.material});
  }
  for (const TextureImage& image : model.images) counts.image_usages.push_back(image.usage);
  counts.material_count = model.materials.size();
  return counts;
}

Result<ModelCounts> count_gltf_model(const std::filesystem::path& path) {
  auto counts = count(path);
  if (!counts.ok()) return Error("Failed to import glTF model " + path.string(), std::move(counts).error());
  return counts;
}
