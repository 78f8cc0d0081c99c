// The glTF conversion on an arbitrary file: the input is written to a
// temporary .gltf or .glb (by its magic) and converted as the loader would.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "assets/gltf_model.hpp"
#include "fuzz_stop.hpp"

namespace {

// The folder the input is written to, removed when the fuzzer exits. Its name
// is the same in every run: the converted paths are compared, and compared
// bytes steer the mutations, so a name with a process id or random letters
// would make a fixed seed fuzz other inputs. scripts/fuzz gives each target a
// TMPDIR of its own, so two fuzzers never share the folder.
struct FuzzFolder {
  std::filesystem::path path;
  FuzzFolder() : path(std::filesystem::temp_directory_path() / "tessary_gltf_fuzz") {
    std::filesystem::create_directories(path);
  }
  ~FuzzFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::filesystem::path& fuzz_folder() {
  static const FuzzFolder folder;
  return folder.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
  std::filesystem::path path = fuzz_folder() / (binary ? "model.glb" : "model.gltf");
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  until_stop([&] {
    Result<ImportedModel> model = convert_gltf_model(path);
    if (!model.ok()) return;
    volatile uint64_t sink = 0;
    for (const auto& mesh : model->meshes)
      for (const MeshPrimitive& primitive : mesh) {
        sink = sink + touch(primitive.positions.data(), primitive.positions.size());
        sink = sink + touch(primitive.indices.data(), primitive.indices.size());
        for (uint32_t index : primitive.indices)
          if (index >= primitive.positions.size()) __builtin_trap();
      }
    for (const TextureImage& image : model->images) sink = sink + touch(image.pixels.data(), image.pixels.size());
  });
  std::filesystem::remove(path);
  return 0;
}
