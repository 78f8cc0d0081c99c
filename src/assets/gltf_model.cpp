#include "assets/gltf_model.hpp"

Result<ImportedModel> convert_gltf_model(const std::filesystem::path& path) {
  return Error("glTF conversion is not available yet: " + path.string());
}
