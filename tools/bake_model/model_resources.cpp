/*
 * Collects every resource file for a model, in order: the scene, then one per mesh primitive in
 * mesh and primitive order, one per converted image, and one per material. Each payload is
 * encoded, then sealed under its key with the model's source stamp. The first failure abandons the
 * whole list and returns an error wrapped as "cannot bake {key}".
 */
#include "model_resources.hpp"

#include "assets/model_key.hpp"
#include "assets/resource_writer.hpp"
#include "mesh_data.hpp"
#include "scene_content.hpp"
#include "texture_mips.hpp"

namespace {

// The payload arrives as a Result, so an encoding error and a sealing error both get the same
// "cannot bake" context.
Result<NamedResource> resource(std::string key, Result<std::vector<uint8_t>> payload, uint64_t source_stamp) {
  if (!payload.ok()) return Error("cannot bake " + key, std::move(payload).error());
  Result<std::vector<uint8_t>> file = seal_resource(key, *payload, source_stamp);
  if (!file.ok()) return Error("cannot bake " + key, std::move(file).error());
  return NamedResource{std::move(key), std::move(*file)};
}

Result<std::vector<uint8_t>> mesh_payload_of(const MeshPrimitive& primitive) {
  Result<BakedMesh> mesh = bake_mesh_data(primitive);
  if (!mesh.ok()) return std::move(mesh).error();
  return encode_mesh_payload(mesh->header, mesh->data);
}

Result<std::vector<uint8_t>> texture_payload_of(const TextureImage& image) {
  Result<BakedTexture> texture = bake_texture(image);
  if (!texture.ok()) return std::move(texture).error();
  return encode_texture_payload(texture->header, texture->texels);
}

}  // namespace

Result<std::vector<NamedResource>> model_resources(const ImportedModel& model, std::string_view key_view) {
  const std::string key(key_view);
  std::vector<NamedResource> resources;
  // Appends only on success; callers return its error at once, so a failed list is never returned
  // partially filled.
  const auto add = [&](std::string resource_key, Result<std::vector<uint8_t>> payload) -> Result<void> {
    Result<NamedResource> named = resource(std::move(resource_key), std::move(payload), model.source_stamp);
    if (!named.ok()) return std::move(named).error();
    resources.push_back(std::move(*named));
    return {};
  };

  if (Result<void> r = add(key, encode_scene_payload(scene_content(model))); !r.ok()) return r.error();

  for (size_t i = 0; i < model.meshes.size(); ++i) {
    const std::vector<MeshPrimitive>& primitives = model.meshes[i];
    for (size_t j = 0; j < primitives.size(); ++j) {
      // Keys carry both the mesh and primitive positions and their counts, so they follow the
      // order of model.meshes.
      const std::string mesh_key = mesh_resource_key(key, i, model.meshes.size(), j, primitives.size());
      if (Result<void> r = add(mesh_key, mesh_payload_of(primitives[j])); !r.ok()) return r.error();
    }
  }

  for (size_t p = 0; p < model.images.size(); ++p) {
    // Skipped images still count, since p indexes all of model.images and the key uses the full
    // image count. A texture's key therefore stays the same whether or not other images convert.
    if (image_unconverted(model.images[p])) continue;
    const std::string texture_key = texture_resource_key(key, p, model.images.size());
    if (Result<void> r = add(texture_key, texture_payload_of(model.images[p])); !r.ok()) return r.error();
  }

  for (size_t m = 0; m < model.materials.size(); ++m) {
    const std::string material_key = material_resource_key(key, m, model.materials.size());
    if (Result<void> r = add(material_key, encode_material_payload(model.materials[m])); !r.ok()) return r.error();
  }
  return resources;
}
