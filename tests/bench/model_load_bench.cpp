// The whole load_model of a large textured model (a million triangles, eight
// 2048 x 2048 textures) on the software Vulkan driver, against its unavoidable
// parts measured side by side in the same run: reading every resource file,
// unpacking the LZ4 payloads into memory, and the light conversion. The
// renderer needs a window: without a display the program runs itself again
// under xvfb-run.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/lz4_unpack.hpp"
#include "assets/model_counts.hpp"
#include "assets/model_key.hpp"
#include "assets/resource_store.hpp"
#include "large_model_folder.hpp"
#include "model/load_model.hpp"
#include "time_per_iteration.hpp"

namespace {

namespace fs = std::filesystem;

Renderer* renderer = nullptr;
double load_seconds = 0;
double parts_seconds = 0;
// More than the model's unpacked mesh and texture data.
constexpr size_t kUnpackedBound = size_t{512} << 20;

// What any load must do: the counts, every file read once, every payload
// unpacked into memory the size of all unpacked data, fresh for each load as
// the loader's upload memory is.
void read_unpack_and_count() {
  std::unique_ptr<uint8_t[]> memory(new uint8_t[kUnpackedBound]);
  const std::string key = "large.gltf";
  Result<ModelCounts> counts = count_gltf_model(key);
  if (!counts.ok()) std::abort();
  benchmark::DoNotOptimize(fetch_resource(key));
  size_t offset = 0;
  for (size_t i = 0; i < counts->meshes.size(); ++i)
    for (size_t j = 0; j < counts->meshes[i].size(); ++j) {
      const ResourceBytes file = fetch_resource(mesh_resource_key(key, i, counts->meshes.size(), j, counts->meshes[i].size()));
      const ByteSpan payload = *mesh_payload(file);
      const size_t size = mesh_header(payload).unpacked_size;
      if (offset + size > kUnpackedBound) std::abort();
      if (!unpack_lz4_payload<MeshHeader>(payload, std::span(memory.get() + offset, size)).ok()) std::abort();
      offset += (size + 3) & ~size_t{3};
    }
  for (size_t p = 0; p < counts->images_used.size(); ++p) {
    if (!counts->images_used[p]) continue;
    const ResourceBytes file = fetch_resource(texture_resource_key(key, p, counts->images_used.size()));
    const ByteSpan payload = *texture_payload(file);
    const size_t size = texture_header(payload).unpacked_size;
    if (offset + size > kUnpackedBound) std::abort();
    if (!unpack_lz4_payload<TextureHeader>(payload, std::span(memory.get() + offset, size)).ok()) std::abort();
    offset += (size + 3) & ~size_t{3};
  }
  for (size_t m = 0; m < counts->material_count; ++m) {
    benchmark::DoNotOptimize(fetch_resource(material_resource_key(key, m, counts->material_count)));
  }
}

void WholeLoad(benchmark::State& state) {
  load_seconds = time_per_iteration(state, [&] {
    if (!load_model(*renderer, "large.gltf").ok()) state.SkipWithError("load_model failed");
  });
}

void ReadUnpackAndCount(benchmark::State& state) {
  parts_seconds = time_per_iteration(state, [&] { read_unpack_and_count(); });
}

BENCHMARK(WholeLoad)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(ReadUnpackAndCount)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    std::perror("xvfb-run");
    return 1;
  }
  const fs::path folder = large_model::prepare_folder("tessary_model_load_bench");
  if (folder.empty()) {
    std::fprintf(stderr, "baking the large model failed\n");
    return 1;
  }
  fs::current_path(folder);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 320, 240, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
  auto created = create_renderer(window, RendererOptions{});
  if (!created.ok()) {
    std::fprintf(stderr, "%s\n", created.error().chain().c_str());
    return 1;
  }
  renderer = created->get();

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (load_seconds > 0 && parts_seconds > 0) {
    std::printf("Whole load %.1f ms; files + unpacking + light conversion %.1f ms: ratio %.2f (at most 2 wanted)\n",
                load_seconds * 1e3, parts_seconds * 1e3, load_seconds / parts_seconds);
  }
  destroy_renderer(*renderer);
  release_renderer(*renderer);
  created->reset();
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
