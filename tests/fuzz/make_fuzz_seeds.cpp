// Writes a few small, valid resource files per reader into
// <folder>/<fuzz target>/, to start each fuzz run from well-formed inputs.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "assets/resource_writer.hpp"

namespace {

namespace fs = std::filesystem;

// Seals the payload under its name as the resource writer does, then writes it to
// <folder>/<target>/<name>.
void write_seed(const fs::path& folder, const char* target, const char* name, const std::vector<uint8_t>& payload) {
  const fs::path directory = folder / target;
  fs::create_directories(directory);
  const std::vector<uint8_t> file = *seal_resource(name, payload);
  std::ofstream out(directory / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

// Writes the words raw, in host byte order and without sealing, because the SPIR-V target reads
// its input directly as words.
void write_words(const fs::path& folder, const char* target, const char* name, const std::vector<uint32_t>& words) {
  const fs::path directory = folder / target;
  fs::create_directories(directory);
  std::ofstream out(directory / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
}

// Gives repeatable, non-uniform filler. Indices that are multiples of 7 get i*13 truncated to a
// byte and the rest get i/9; for example i=14 gives 182 and i=10 gives 1.
std::vector<uint8_t> counting(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i % 7 == 0 ? i * 13 : i / 9);
  return bytes;
}

}  // namespace

// A missing or extra argument exits with 2 before anything is written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <corpus folder>\n");
    return 2;
  }
  const fs::path folder = argv[1];

  // One mesh seed has index and meshlet sections filled from 200 filler bytes; the second has a
  // zeroed header and no payload, covering the empty case.
  MeshHeader mesh{};
  mesh.flags = 5;
  mesh.index_format = 1;
  mesh.index_offset = 96;
  mesh.meshlet_count = 1;
  mesh.meshlet_aux_count = 1;
  mesh.meshlet_offset = 112;
  write_seed(folder, "mesh_resource_fuzz", "mesh", *encode_mesh_payload(mesh, counting(200)));
  write_seed(folder, "mesh_resource_fuzz", "mesh_empty", *encode_mesh_payload(MeshHeader{}, {}));

  // A 4x2 texture with three mip levels, where entries 1 and 2 get offsets, packed with 44 filler
  // bytes.
  TextureHeader texture{};
  texture.width = 4;
  texture.height = 2;
  texture.format = 43;
  texture.mip_count = 3;
  texture.mips[1] = {32, 8};
  texture.mips[2] = {40, 4};
  write_seed(folder, "texture_resource_fuzz", "texture", *encode_texture_payload(texture, counting(44)));

  // Only the first three slots are set; the rest stay zeroed.
  MaterialInfo material{};
  material.slots[0] = {0, 0, 2, 0};
  material.slots[1] = {1, 1, 0x0000FF00u, 0};
  material.slots[2] = {2, 1, 0x00FF0000u, 0};
  write_seed(folder, "material_resource_fuzz", "material", encode_material_payload(material));

  SceneContent scene;
  // Three nodes, where the first has no parent and the other two name node 0. There is one range
  // over the two-entry index list, and one animation whose two channels match the two channel
  // records.
  scene.nodes = {{kNoParent, 0, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, 1},
                 {0, kNodeKindCamera, {1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1}, 2},
                 {0, 2, {0, 1, 0}, {0, 0, 0, 1}, {2, 2, 2}, 3}};
  scene.ranges = {{0, 2, 0, 0}};
  scene.index_list = {2, 0};
  AnimationRecord animation{};
  animation.channel_count = 2;
  scene.animations = {animation};
  scene.channels = {{1, kChannelRotation, 1, 2, 0, 0}, {2, 0, 1, 2, 2, 8}};
  scene.key_times = {0, 1, 0, 2};
  scene.key_values = {0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 2, 2, 2};
  write_seed(folder, "scene_resource_fuzz", "scene", *encode_scene_payload(scene));
  write_seed(folder, "scene_resource_fuzz", "scene_empty", *encode_scene_payload(SceneContent{}));

  // SPIR-V 1.0: OpCapability Shader, OpMemoryModel, OpEntryPoint Fragment %1 "main",
  // OpExecutionMode %1 OriginUpperLeft, then a second entry point.
  const std::vector<uint32_t> header = {0x07230203u, 0x00010000u, 0u, 3u, 0u};
  std::vector<uint32_t> module = header;
  module.insert(module.end(), {0x00020011u, 1u, 0x0003000Eu, 0u, 1u, 0x0005000Fu, 4u, 1u, 0x6E69616Du, 0u,
                               0x00030010u, 1u, 7u, 0x0006000Fu, 0u, 2u, 0x74726576u, 0x6E69616Du, 0u});
  write_words(folder, "spirv_module_fuzz", "module", module);
  // A header with no instructions, so the check also sees an empty module.
  write_words(folder, "spirv_module_fuzz", "header_only", header);
  return 0;
}
