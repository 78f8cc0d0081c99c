/*
 * Drives the import of one glTF file into an ImportedModel. import_gltf reads the file and fills
 * the source stamp. Meshes, materials, images, scene nodes, mesh instances and animations are then
 * converted in turn, and the first failure is returned wrapped with the model path. Images come
 * after materials because convert_images receives the material list. Mesh instances are grouped
 * from the nodes already converted.
 */
#include "assets/gltf_model.hpp"

#include <tiny_gltf.h>

#include <string>

#include "assets/gltf_animation.hpp"
#include "assets/gltf_image.hpp"
#include "assets/gltf_import.hpp"
#include "assets/gltf_material.hpp"
#include "assets/gltf_optimize.hpp"
#include "assets/gltf_primitive.hpp"
#include "assets/gltf_scene.hpp"

namespace {

// Each primitive is read, checked and then optimised. The check must pass first, because
// optimize_mesh stops the program on a primitive that fails the same check. Errors name the
// position, for example mesh 2 primitive 0.
Result<std::vector<std::vector<MeshPrimitive>>> convert_meshes(const tinygltf::Model& document) {
  std::vector<std::vector<MeshPrimitive>> meshes;
  for (size_t m = 0; m < document.meshes.size(); ++m) {
    std::vector<MeshPrimitive> primitives;
    for (size_t p = 0; p < document.meshes[m].primitives.size(); ++p) {
      std::string name = "mesh " + std::to_string(m) + " primitive " + std::to_string(p);
      auto primitive = read_mesh_primitive(document, document.meshes[m].primitives[p]);
      if (!primitive.ok()) return Error(name, std::move(primitive).error());
      if (auto checked = check_mesh_primitive(*primitive); !checked.ok()) return Error(name, std::move(checked).error());
      primitives.push_back(optimize_mesh(*primitive));
    }
    meshes.push_back(std::move(primitives));
  }
  return meshes;
}

// Each entry is built from the pointer and size of the document's pixel bytes, plus width, height,
// channel count and bits per channel, cast to unsigned.
std::vector<DecodedImage> decoded_images(const tinygltf::Model& document) {
  std::vector<DecodedImage> decoded;
  for (const tinygltf::Image& image : document.images)
    decoded.push_back({{image.image.data(), image.image.size()},
                       static_cast<uint32_t>(image.width),
                       static_cast<uint32_t>(image.height),
                       static_cast<uint32_t>(image.component),
                       static_cast<uint32_t>(image.bits)});
  return decoded;
}

Result<ImportedModel> convert(const std::filesystem::path& path) {
  ImportedModel model;
  // The stamp is written straight into the result being built.
  auto imported = import_gltf(path, ImageDecoding::Decode, &model.source_stamp);
  if (!imported.ok()) return std::move(imported).error();
  const tinygltf::Model& document = *imported;

  auto meshes = convert_meshes(document);
  if (!meshes.ok()) return std::move(meshes).error();
  model.meshes = std::move(*meshes);
  model.materials = convert_materials(document);
  model.images = convert_images(decoded_images(document), model.materials);
  auto nodes = convert_scene_nodes(document);
  if (!nodes.ok()) return std::move(nodes).error();
  model.nodes = std::move(*nodes);
  model.mesh_instances = group_mesh_instances(model.nodes);
  auto animations = convert_animations(document);
  if (!animations.ok()) return std::move(animations).error();
  model.animations = std::move(*animations);
  return model;
}

}  // namespace

Result<ImportedModel> convert_gltf_model(const std::filesystem::path& path) {
  auto model = convert(path);
  // Wraps any error with the model path, so the message names the file that failed.
  if (!model.ok()) return Error("Failed to import glTF model " + path.string(), std::move(model).error());
  return model;
}
