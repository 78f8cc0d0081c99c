// Drives the renderer as File > Open will: loads one generated model, then
// another over it, then a model whose resources are out of date, and checks
// after each load which GPU allocations are alive. Runs in a folder whose
// res/ holds the shader resources; bakes its models into the same res/.
//   model_swap_check <bake_model> [--allow-raytracing]
#include "assets/resource_store.hpp"
#include "model/load_model.hpp"
#include "renderer/renderer.hpp"

#include "check_support.hpp"

#include <SDL.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// One buffer of `triangles` triangles (positions, then 16-bit indices); mesh 0
// draws the first triangle, mesh 1 all of them. When `textured`, two
// materials share one image.
void write_model(const std::string& name, int triangles, bool textured) {
  std::vector<float> positions;
  std::vector<uint16_t> indices;
  for (int t = 0; t < triangles; ++t) {
    const float x = float(t);
    for (float v : {x, 0.f, 0.f, x + 1, 0.f, 0.f, x, 1.f, 0.f}) positions.push_back(v);
    for (int k = 0; k < 3; ++k) indices.push_back(uint16_t(3 * t + k));
  }
  // Pads to an even count so the index bytes fill whole 4-byte words. One triangle gives 4 indices
  // and 8 bytes, which after 36 position bytes makes 44.
  if (indices.size() % 2) indices.push_back(0);
  std::vector<uint8_t> bytes(positions.size() * 4 + indices.size() * 2);
  std::memcpy(bytes.data(), positions.data(), positions.size() * 4);
  std::memcpy(bytes.data() + positions.size() * 4, indices.data(), indices.size() * 2);
  write_file(name + ".bin", bytes.data(), bytes.size());

  const size_t vertex_count = positions.size() / 3;
  const size_t position_bytes = positions.size() * 4;
  const std::string material = textured ? ", \"material\": 0" : "";
  const std::string material2 = textured ? ", \"material\": 1" : "";
  std::string json = R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0, 1]}],
    "nodes": [{"mesh": 0}, {"mesh": 1, "translation": [0, 2, 0]}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 2)" + material + R"(}]},
               {"primitives": [{"attributes": {"POSITION": 0}, "indices": 1)" + material2 + R"(}]}],
    "buffers": [{"uri": ")" + name + R"(.bin", "byteLength": )" + std::to_string(bytes.size()) + R"(}],
    "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": )" + std::to_string(position_bytes) + R"(},
                    {"buffer": 0, "byteOffset": )" + std::to_string(position_bytes) + R"(, "byteLength": )" +
                     std::to_string(indices.size() * 2) + R"(}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": )" + std::to_string(vertex_count) + R"(,
                   "type": "VEC3", "min": [0, 0, 0], "max": [)" + std::to_string(triangles) + R"(, 1, 0]},
                  {"bufferView": 1, "componentType": 5123, "count": )" + std::to_string(3 * triangles) + R"(,
                   "type": "SCALAR"},
                  {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}])";
  if (textured) {
    uint8_t texels[8 * 8 * 4];
    // The byte pattern wraps modulo 256; for example texel byte 40 gets 280, stored as 24.
    for (int i = 0; i < 8 * 8 * 4; ++i) texels[i] = uint8_t(i * 7);
    stbi_write_png((name + ".png").c_str(), 8, 8, 4, texels, 8 * 4);
    json += R"(, "images": [{"uri": ")" + name + R"(.png"}], "textures": [{"source": 0}],
      "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}},
                    {"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}, "roughnessFactor": 0.5}}])";
  }
  json += "}\n";
  write_file(name + ".gltf", json.data(), json.size());
}

// Toggles one bit of the byte at `at` in the baked resource, so the file keeps its size but no
// longer matches what was sealed.
void flip_byte(const std::string& key, std::streamoff at) {
  std::fstream file(resource_path(key), std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(at);
  const char byte = static_cast<char>(file.get() ^ 0x20);
  file.seekp(at);
  file.put(byte);
}

// Goes through a third name so neither rename overwrites the other file; afterwards each key holds
// the other's bytes.
void swap_files(const std::string& key_a, const std::string& key_b) {
  const std::string a = resource_path(key_a), b = resource_path(key_b), kept = a + ".kept";
  std::rename(a.c_str(), kept.c_str());
  std::rename(b.c_str(), a.c_str());
  std::rename(kept.c_str(), b.c_str());
}

// The baker writes into res/ and its output is discarded; only a zero exit status counts as
// success.
bool bake(const std::string& baker, const std::string& name) {
  const std::string command = baker + " " + name + ".gltf res >/dev/null";
  return std::system(command.c_str()) == 0;
}

// Checks read absent names through operator[], which inserts and returns 0, so a missing name
// counts as none.
std::map<std::string, int> live_counts(const Renderer& renderer) {
  std::map<std::string, int> counts;
  for (const LiveAllocation& live : renderer.allocator->book.live_allocations()) ++counts[live.name];
  return counts;
}

// Allocation ids identify objects across loads, so a later set can be compared with this one.
std::set<uint64_t> live_ids(const Renderer& renderer, const std::set<std::string>& names) {
  std::set<uint64_t> ids;
  for (const LiveAllocation& live : renderer.allocator->book.live_allocations()) {
    if (names.count(live.name)) ids.insert(live.id);
  }
  return ids;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 marks a setup problem, and 1 marks failed checks.
  if (argc < 2) return 2;
  const std::string baker = argv[1];
  const bool raytracing = argc > 2 && std::string(argv[2]) == "--allow-raytracing";

  write_model("shared", 1, true);
  write_model("plain", 2, false);
  write_model("stale", 1, false);
  // The bakes stop at the first failure. The stale model is baked here from its one-triangle
  // version before its file is rewritten.
  if (!bake(baker, "shared") || !bake(baker, "plain") || !bake(baker, "stale")) {
    std::fprintf(stderr, "FAIL: baking the test models\n");
    return 1;
  }
  // The model changes after its resources were baked: its parts belong to
  // another model now.
  write_model("stale", 200, false);

  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) return 2;
  // The window stays hidden; it only gives the renderer a Vulkan surface to be created on.
  SDL_Window* window = SDL_CreateWindow("model swap", 0, 0, 320, 240, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
  RendererOptions options;
  options.allow_raytracing = raytracing;
  auto created = create_renderer(window, options);
  if (!created) {
    std::fprintf(stderr, "FAIL: %s\n", created.error().chain().c_str());
    return 1;
  }
  Renderer& renderer = **created;
  // With ray tracing, each of the two primitives, one per mesh, gets an acceleration structure;
  // without it, there are none.
  const int structures = raytracing ? 2 : 0;
  const std::set<std::string> model_names = {"Mesh Buffer", "Model Image", "BLAS Buffer"};

  auto first = load_model(renderer, "shared.gltf");
  // The error chain is read only when the load failed.
  check(first.ok(), "the first model loads: " + (first.ok() ? "" : first.error().chain()));
  auto counts = live_counts(renderer);
  check(counts["Mesh Buffer"] == 2 && counts["Model Image"] == 1, "the first model holds 2 mesh buffers and 1 image");
  check(counts["BLAS Buffer"] == structures, "the first model holds one structure per primitive");
  check(counts["Scratch Upload Buffer"] == 0 && counts["BLAS Scratch Buffer"] == 0, "no scratch buffer outlives a load");
  check(renderer.model.materials.size() == 2 && renderer.model.materials[0].slot_values[0] == 1 &&
            renderer.model.materials[1].slot_values[0] == 1,
        "both materials name the shared image at element 1");
  check(renderer.model.blases.size() == size_t(structures), "the model lists one Blas per primitive");
  // Records the first model's allocation ids, so the second load can be shown to have freed every
  // one of them.
  const std::set<uint64_t> first_ids = live_ids(renderer, model_names);

  auto second = load_model(renderer, "plain.gltf");
  check(second.ok(), "the second model loads over the first: " + (second.ok() ? "" : second.error().chain()));
  counts = live_counts(renderer);
  check(counts["Mesh Buffer"] == 2 && counts["Model Image"] == 0, "the second model holds 2 mesh buffers, no image");
  check(counts["BLAS Buffer"] == structures, "the second model's structures replace the first's");
  // Any id still present from the first model means its allocation survived the swap.
  for (uint64_t id : live_ids(renderer, model_names)) check(!first_ids.count(id), "a first-model allocation is gone");
  check(renderer.model.materials.size() == 1 && renderer.model.materials[0].flags == 7,
        "a model without materials gets the default material");
  // The plain model has 2 triangles and mesh 1 draws all of them, so 3 × 2 = 6 indices.
  check(renderer.model.meshes.size() == 2 && renderer.model.meshes[1][0].index_count == 6,
        "the second model's counts come from its conversion");

  // A snapshot of the installed second model; every refused load below must leave exactly these
  // counts.
  const auto before_stale = live_counts(renderer);
  auto stale = load_model(renderer, "stale.gltf");
  check(!stale.ok(), "a model whose resources are out of date is refused");
  if (!stale.ok()) {
    std::printf("Refused: %s\n", stale.error().chain().c_str());
    check(stale.error().message ==
              "Resource stale.gltf was baked from another model or by another version of the player: bake the model again",
          "the refusal names the scene resource and says it comes from another model");
  }
  // Map equality compares every name and count, so a leaked or freed allocation of any kind fails.
  check(live_counts(renderer) == before_stale, "a refused load leaves nothing behind");
  // The rewritten stale model would give 600 indices for mesh 1, so still seeing 6 shows the plain
  // model stayed installed.
  check(renderer.model.meshes.size() == 2 && renderer.model.meshes[1][0].index_count == 6,
        "a refused load keeps the installed model");

  // Damaged or swapped parts of each kind are refused; the first case comes
  // after the first mesh's buffer was made.
  struct Damage {
    // The model file passed to load_model.
    const char* model;
    // Damages files in res/. Capture-free lambdas convert to this function pointer.
    void (*apply)();
    // The exact error message the load must return.
    const char* message;
  };
  // Each damage stays on disk, so plain.gltf already has a flipped mesh byte when its scene
  // resource is cut by 4 bytes; the expected message names the scene resource in that case.
  const Damage damages[] = {
      {"plain.gltf", [] { flip_byte("plain.gltf:[Mesh 2/2, Prim 1/1]", 340); },
       "Resource plain.gltf:[Mesh 2/2, Prim 1/1] is damaged or belongs to another key"},
      {"shared.gltf", [] { swap_files("shared.gltf:[Material 1/2]", "shared.gltf:[Material 2/2]"); },
       "Resource shared.gltf:[Material 1/2] is damaged or belongs to another key"},
      {"plain.gltf", [] { std::filesystem::resize_file(resource_path("plain.gltf"), std::filesystem::file_size(resource_path("plain.gltf")) - 4); },
       "Resource plain.gltf is damaged or belongs to another key"},
  };
  for (const Damage& damage : damages) {
    damage.apply();
    auto damaged = load_model(renderer, damage.model);
    check(!damaged.ok() && damaged.error().message == damage.message,
          std::string("refused: ") + damage.message + (damaged.ok() ? " (loaded)" : " (got " + damaged.error().message + ")"));
    // A refused load must free anything it made and keep the plain model's allocations.
    check(live_counts(renderer) == before_stale, std::string("a refused load leaves nothing behind: ") + damage.message);
  }

  // The renderer is torn down before the window it was created on, and SDL is shut down last.
  destroy_renderer(renderer);
  release_renderer(renderer);
  created->reset();
  SDL_DestroyWindow(window);
  SDL_Quit();
  if (failures == 0) std::printf("model swap: all checks passed\n");
  // Exits 0 only when failures is zero.
  return failures == 0 ? 0 : 1;
}
