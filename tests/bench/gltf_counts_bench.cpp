// The loader's "Load Model" step: the light conversion (counts only) against
// the full conversion, on a large textured model written here: a grid of just
// over a million triangles in four primitives, and eight 2048 x 2048 textures
// (three JPEG base colours, five PNG normal and metallic-roughness maps).
// Also the share of the light conversion that the source stamp takes: the
// hash of every file the import reads, here over the same bytes in memory.
#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/gltf_model.hpp"
#include "assets/model_counts.hpp"
#include "common/file_read.hpp"
#include "large_model.hpp"
#include "time_per_iteration.hpp"

namespace {

namespace fs = std::filesystem;

fs::path write_model() { return large_model::write_model(fs::temp_directory_path() / "tessary_gltf_counts_bench"); }

double full_seconds = 0;
double light_seconds = 0;

void FullConversion(benchmark::State& state) {
  const fs::path path = write_model();
  full_seconds = time_per_iteration(state, [&] {
    Result<ImportedModel> model = convert_gltf_model(path);
    if (!model.ok()) state.SkipWithError(model.error().chain().c_str());
    benchmark::DoNotOptimize(model_counts(*model));
  });
}

void LightConversion(benchmark::State& state) {
  const fs::path path = write_model();
  light_seconds = time_per_iteration(state, [&] {
    Result<ModelCounts> counts = count_gltf_model(path);
    if (!counts.ok()) state.SkipWithError(counts.error().chain().c_str());
    benchmark::DoNotOptimize(counts);
  });
}

double stamp_seconds = 0;
size_t stamped_bytes = 0;

void SourceStamp(benchmark::State& state) {
  const fs::path path = write_model();
  std::vector<std::vector<uint8_t>> files;
  stamped_bytes = 0;
  for (const auto& entry : fs::directory_iterator(path.parent_path())) {
    files.push_back(*read_whole_file(entry.path()));
    stamped_bytes += files.back().size();
  }
  XXH3_state_t* stamp = XXH3_createState();
  stamp_seconds = time_per_iteration(state, [&] {
    XXH3_64bits_reset(stamp);
    for (const std::vector<uint8_t>& file : files) {
      const uint64_t length = file.size();
      XXH3_64bits_update(stamp, &length, sizeof length);
      XXH3_64bits_update(stamp, file.data(), file.size());
    }
    benchmark::DoNotOptimize(XXH3_64bits_digest(stamp));
  });
  XXH3_freeState(stamp);
}

BENCHMARK(FullConversion)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LightConversion)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(SourceStamp)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  const fs::path path = write_model();
  Result<ImportedModel> model = convert_gltf_model(path);
  Result<ModelCounts> light = count_gltf_model(path);
  const bool agree = model.ok() && light.ok() && model_counts(*model).ok() && *model_counts(*model) == *light;
  model = Error("released");

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (full_seconds > 0 && light_seconds > 0)
    std::printf("Load Model: light %.1f ms, full %.1f ms: the light conversion is %.1fx faster; counts %s\n",
                light_seconds * 1e3, full_seconds * 1e3, full_seconds / light_seconds, agree ? "agree" : "DIFFER");
  if (stamp_seconds > 0 && light_seconds > 0)
    std::printf("Source stamp: %.2f ms over %.1f MB, %.1f%% of the light conversion (which includes it)\n",
                stamp_seconds * 1e3, stamped_bytes / 1e6, 100 * stamp_seconds / light_seconds);
  return agree ? 0 : 1;
}
