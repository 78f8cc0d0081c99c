/*
 * Derives a model's counts in two ways. model_counts reads them off an already converted
 * ImportedModel. count_gltf_model works from the glTF file, reading, checking and counting the
 * unique vertices of each primitive without a full conversion. Both narrow each count to 32 bits
 * through count_u32. The file path first builds the layout and then counts primitives in parallel
 * beside an optional caller job. Results are merged in mesh and primitive order, so the reported
 * error does not depend on thread timing.
 */
#include "assets/model_counts.hpp"

#include <tiny_gltf.h>

#include <limits>
#include <string>
#include <vector>

#include "assets/gltf_image.hpp"
#include "assets/gltf_import.hpp"
#include "assets/gltf_material.hpp"
#include "assets/gltf_optimize.hpp"
#include "assets/gltf_primitive.hpp"
#include "common/parallel_for.hpp"

namespace {

// Fails for any count above 4294967295, naming the kind of count in the message.
Result<uint32_t> count_u32(size_t count, const char* what) {
  if (count > std::numeric_limits<uint32_t>::max()) {
    return Error(std::string("The model's ") + what + " count " + std::to_string(count) + " does not fit 32 bits");
  }
  return static_cast<uint32_t>(count);
}

// Vertices are checked first, so when both counts overflow the vertex error is the one returned.
Result<PrimitiveCounts> primitive_counts(size_t vertex_count, size_t index_count, uint32_t material) {
  Result<uint32_t> vertices = count_u32(vertex_count, "vertex");
  if (!vertices) return std::move(vertices).error();
  Result<uint32_t> indices = count_u32(index_count, "index");
  if (!indices) return std::move(indices).error();
  return PrimitiveCounts{*vertices, *indices, material};
}

Result<PrimitiveCounts> count_primitive(const tinygltf::Model& document, const tinygltf::Primitive& source) {
  auto primitive = read_mesh_primitive(document, source);
  if (!primitive.ok()) return std::move(primitive).error();
  // The check must pass before unique_vertex_count, which requires a checked primitive.
  if (auto checked = check_mesh_primitive(*primitive); !checked.ok()) return std::move(checked).error();
  // The vertex count is the deduplicated count that optimize_mesh would produce, not the raw
  // number of positions.
  return primitive_counts(unique_vertex_count(*primitive), primitive->indices.size(), primitive->material);
}

Result<ModelCounts> count(const std::filesystem::path& path, const CountLayoutJob& alongside) {
  ModelCounts counts;
  // Images are not decoded; the import writes the source stamp straight into counts.
  auto imported = import_gltf(path, ImageDecoding::Skip, &counts.source_stamp);
  if (!imported.ok()) return std::move(imported).error();
  const tinygltf::Model& document = *imported;
  const std::vector<MaterialInfo> materials = convert_materials(document);
  counts.material_count = materials.size();
  // One flag per document image, in image order.
  for (uint8_t usage : image_usages(document.images.size(), materials))
    counts.images_used.push_back(usage != kImageUnconverted);

  // The layout: every primitive in its place, its numbers still zero.
  struct Place {
    size_t mesh = 0;
    size_t primitive = 0;
  };
  // A flat list of (mesh, primitive) pairs, so that each parallel job index maps to exactly one
  // primitive.
  std::vector<Place> places;
  counts.meshes.resize(document.meshes.size());
  for (size_t m = 0; m < document.meshes.size(); ++m) {
    counts.meshes[m].resize(document.meshes[m].primitives.size());
    for (size_t p = 0; p < document.meshes[m].primitives.size(); ++p) places.push_back({m, p});
  }

  // Primitives are counted side by side, each from the document alone, and
  // beside them runs the caller's job; the first failure in mesh and
  // primitive order is the error, as if counted in turn. The caller's job is
  // job 0, claimed before any primitive: it reads files while they count.
  std::vector<Result<PrimitiveCounts>> counted(places.size(), PrimitiveCounts{});
  // One extra job is added when alongside is given. With 3 primitives there are 4 jobs: job 0 runs
  // alongside, and job 2 counts place 1.
  const size_t first_place = alongside ? 1 : 0;
  parallel_for(first_place + places.size(), [&](size_t job) {
    if (job < first_place) {
      // counts still holds the zero-filled layout; primitive results are written only after
      // parallel_for returns, so this job never sees counts change.
      alongside(counts);
      return;
    }
    const size_t i = job - first_place;
    counted[i] = count_primitive(document, document.meshes[places[i].mesh].primitives[places[i].primitive]);
  });
  // Results are scanned in place order, so the first failing primitive is reported whatever order
  // the threads finished in.
  for (size_t i = 0; i < places.size(); ++i) {
    if (!counted[i].ok()) {
      return Error("mesh " + std::to_string(places[i].mesh) + " primitive " + std::to_string(places[i].primitive),
                   std::move(counted[i]).error());
    }
    counts.meshes[places[i].mesh][places[i].primitive] = *counted[i];
  }
  return counts;
}

}  // namespace

Result<ModelCounts> model_counts(const ImportedModel& model) {
  ModelCounts counts;
  counts.meshes.reserve(model.meshes.size());
  for (const std::vector<MeshPrimitive>& mesh : model.meshes) {
    std::vector<PrimitiveCounts>& primitives = counts.meshes.emplace_back();
    primitives.reserve(mesh.size());
    for (const MeshPrimitive& primitive : mesh) {
      // Here the vertex count is the size of the converted primitive's position list.
      auto counted = primitive_counts(primitive.positions.size(), primitive.indices.size(), primitive.material);
      if (!counted) return std::move(counted).error();
      primitives.push_back(*counted);
    }
  }
  counts.images_used.reserve(model.images.size());
  for (const TextureImage& image : model.images) counts.images_used.push_back(!image_unconverted(image));
  counts.material_count = model.materials.size();
  counts.source_stamp = model.source_stamp;
  return counts;
}

Result<ModelCounts> count_gltf_model(const std::filesystem::path& path, const CountLayoutJob& alongside) {
  auto counts = count(path, alongside);
  // Any error is wrapped with the file's path.
  if (!counts.ok()) return Error("Failed to import glTF model " + path.string(), std::move(counts).error());
  return counts;
}
