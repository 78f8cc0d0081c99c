// Bakes a glTF model into the resource files the player loads: the scene,
// one mesh per primitive, one texture per used image and one material per
// material, each named by the hash of its key.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/gltf_model.hpp"
#include "assets/model_key.hpp"
#include "assets/resource_store.hpp"
#include "common/file_write.hpp"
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

  // Every file is written in full under a temporary name before any final
  // name changes, so a failed bake leaves the folder as it was.
  std::vector<std::filesystem::path> temporaries;
  const auto remove_temporaries = [&](size_t from) {
    for (size_t i = from; i < temporaries.size(); ++i) std::filesystem::remove(temporaries[i], error);
  };
  for (const NamedResource& resource : *resources) {
    Result<std::filesystem::path> temporary =
        write_temporary_file(output / resource_file_name(resource.key), resource.file);
    if (!temporary) {
      remove_temporaries(0);
      return fail(temporary.error().message + " (" + resource.key + ")");
    }
    temporaries.push_back(std::move(*temporary));
  }
  for (size_t i = 0; i < resources->size(); ++i) {
    const std::filesystem::path path = output / resource_file_name((*resources)[i].key);
    if (Result<void> renamed = replace_with(temporaries[i], path); !renamed) {
      remove_temporaries(i + 1);
      return fail(renamed.error().message + " (" + (*resources)[i].key + ")");
    }
    std::printf("%s %s\n", path.filename().c_str(), (*resources)[i].key.c_str());
  }
  if (Result<void> flushed = flush_folder(output); !flushed) return fail(flushed.error().message);
  return 0;
}
