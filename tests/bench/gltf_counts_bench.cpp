// The loader's "Load Model" step: the light conversion (counts only) against
// the full conversion, on a large textured model written here: a grid of just
// over a million triangles in four primitives, and eight 2048 x 2048 textures
// (three JPEG base colours, five PNG normal and metallic-roughness maps).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/gltf_model.hpp"
#include "assets/model_counts.hpp"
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

BENCHMARK(FullConversion)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LightConversion)->Unit(benchmark::kMillisecond)->Iterations(10);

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
  return agree ? 0 : 1;
}
