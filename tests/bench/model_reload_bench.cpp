// The large model loaded a second time through File > Open's code, against
// its first load in the same process: a fresh process per round, which starts
// like the player (allocator set-up, window, renderer), loads the model, then
// carries out a File > Open choice of the same model. Rounds run one after
// another in one run of this program.
//   model_reload_bench [rounds]   (default 5)
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "large_model_folder.hpp"
#include "main/memory_tuning.hpp"
#include "main/overlay_actions.hpp"
#include "model/load_model.hpp"
#include "process_runs.hpp"
#include "renderer/renderer.hpp"

namespace {

namespace fs = std::filesystem;
using namespace process_runs;

// One round in this process: writes "<first load s> <second load s>" to `result`.
int one_round(const fs::path& result) {
  keep_freed_memory();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 1280, 720, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
  auto created = create_renderer(window, RendererOptions{});
  if (!created.ok()) {
    std::fprintf(stderr, "%s\n", created.error().chain().c_str());
    return 1;
  }
  Renderer& renderer = **created;
  const double first_start = monotonic_seconds();
  if (!load_model(renderer, "large.gltf").ok()) return 1;
  const double second_start = monotonic_seconds();
  OverlayChoices choices;
  choices.pending_model = "large.gltf";
  carry_out_overlay_choices(renderer, choices);
  const double second_end = monotonic_seconds();
  std::ofstream(result) << (second_start - first_start) << ' ' << (second_end - second_start) << '\n';
  destroy_renderer(renderer);
  release_renderer(renderer);
  created->reset();
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--round") return one_round(argv[2]);
  ensure_display(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path folder = large_model::prepare_folder("tessary_model_reload_bench");
  if (folder.empty()) {
    std::fprintf(stderr, "baking the large model failed\n");
    return 1;
  }
  const fs::path self = fs::canonical("/proc/self/exe");
  const auto env = environment({"GLIBC_TUNABLES"}, {"SDL_AUDIODRIVER=dummy"});
  std::printf("Machine load before: %s\n", machine_load().c_str());
  std::vector<double> first_loads, second_loads;
  for (int round = 0; round < rounds; ++round) {
    const fs::path result = folder / "round.txt";
    fs::remove(result);
    const pid_t pid = start(folder, {self.string(), "--round", result.string()}, env, folder / "round.log");
    if (pid < 0 || wait_for(pid, 300) != 0) {
      std::fprintf(stderr, "a round failed; see %s\n", (folder / "round.log").c_str());
      return 1;
    }
    double first = 0, second = 0;
    std::ifstream(result) >> first >> second;
    first_loads.push_back(first);
    second_loads.push_back(second);
  }
  std::printf("Machine load after: %s\n", machine_load().c_str());
  const Summary first = summary(first_loads), second = summary(second_loads);
  std::printf("Loading the large model, %zu processes:\n", first_loads.size());
  std::printf("  first load                     min %8.1f ms  median %8.1f ms\n", first.min * 1e3, first.median * 1e3);
  std::printf("  second load through File > Open min %8.1f ms  median %8.1f ms\n", second.min * 1e3,
              second.median * 1e3);
  std::printf("  ratio second / first: median %.2f, min %.2f (at most 1.0 wanted)\n", second.median / first.median,
              second.min / first.min);
  return 0;
}
