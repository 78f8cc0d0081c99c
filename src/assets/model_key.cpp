/*
 * Builds resource keys: the model's file name as UTF-8, followed by a bracketed, 1-based position
 * tag for each mesh primitive, texture or material.
 */
#include "assets/model_key.hpp"

#include "common/utf8.hpp"

namespace {

// A 0-based index shown 1-based with its total: index 0 of 3 gives "1/3".
std::string position(size_t index, size_t count) { return std::to_string(index + 1) + "/" + std::to_string(count); }

}  // namespace

std::optional<std::string> model_key(const std::filesystem::path& path) {
  const std::filesystem::path name = path.filename();
  // A path with no usable file name has no key.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return utf8_lossy(name.native());
}

std::string mesh_resource_key(std::string_view key, size_t mesh, size_t mesh_count, size_t primitive,
                              size_t primitive_count) {
  // Key "a.gltf", mesh 0 of 2 and primitive 1 of 3 give "a.gltf:[Mesh 1/2, Prim 2/3]".
  return std::string(key) + ":[Mesh " + position(mesh, mesh_count) + ", Prim " + position(primitive, primitive_count) +
         "]";
}

std::string texture_resource_key(std::string_view key, size_t image, size_t image_count) {
  return std::string(key) + ":[Texture " + position(image, image_count) + "]";
}

std::string material_resource_key(std::string_view key, size_t material, size_t material_count) {
  return std::string(key) + ":[Material " + position(material, material_count) + "]";
}
