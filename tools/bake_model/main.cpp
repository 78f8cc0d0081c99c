// Bakes a glTF model into the resource files the player loads: the scene,
// one mesh per primitive, one texture per used image and one material per
// material, each named by the hash of its key.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "assets/gltf_model.hpp"
#include "assets/model_key.hpp"
#include "assets/resource_store.hpp"
#include "model_resources.hpp"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "Error: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bake_model <model.gltf|model.glb> <output folder>\n");
    return 2;
  }
  const std::filesystem::path model_path = argv[1];
  const std::filesystem::path output = argv[2];

  const std::optional<std::string> key = model_key(model_path);
  if (!key) return fail("the model path " + model_path.string() + " has no file name");

  Result<ImportedModel> model = convert_gltf_model(model_path);
  if (!model.ok()) return fail(model.error().chain());
  Result<std::vector<NamedResource>> resources = model_resources(*model, *key);
  if (!resources.ok()) return fail(resources.error().chain());

  std::error_code error;
  std::filesystem::create_directories(output, error);
  if (error) return fail("cannot create " + output.string() + ": " + error.message());
  for (const NamedResource& resource : *resources) {
    const std::filesystem::path path = output / resource_file_name(resource.key);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(resource.file.data()), static_cast<std::streamsize>(resource.file.size()));
    file.close();
    if (!file) return fail("cannot write " + path.string() + " (" + resource.key + ")");
    std::printf("%s %s\n", path.filename().c_str(), resource.key.c_str());
  }
  return 0;
}
