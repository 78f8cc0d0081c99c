// The player on the large model at 1280 x 720 on the software Vulkan driver,
// as a user starts it, against a widely used glTF viewer (f3d, which reads the
// glTF, uploads it and renders one frame to a file) in the same run:
// - start of the process to the first presented picture, against the
//   viewer's whole run;
// - the frame time (the median gap between presents once the first frames
//   are done), against the same player with glibc's allocator told to keep
//   its freed memory, which shows what fresh memory costs each frame.
// Present times come from a measuring-only Vulkan layer built beside this
// program; the player itself is unchanged. Rounds alternate the runs so that
// a change in the machine's load falls on all of them.
//   first_picture_bench [rounds]   (default 5)
// With TESSARY_BENCH_BASELINE_PLAYER naming another build of the player (an
// earlier commit's, say), each round runs that one too, for a before/after.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "large_model_folder.hpp"
#include "process_runs.hpp"

namespace {

namespace fs = std::filesystem;
using namespace process_runs;

constexpr const char* kKeepFreedMemory =
    "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=1073741824:"
    "glibc.malloc.top_pad=268435456";
// Presents per player run: the first picture, a few warm-up frames, then the timed ones.
constexpr size_t kPresents = 24;
constexpr size_t kWarmUpPresents = 4;

struct PlayerRun {
  double first_picture = 0;  // seconds from the start of the process
  double frame_time = 0;     // median seconds between presents after the warm-up
};

std::vector<double> read_times(const fs::path& log) {
  std::vector<double> times;
  std::ifstream file(log);
  long long nanoseconds = 0;
  while (file >> nanoseconds) times.push_back(double(nanoseconds) * 1e-9);
  return times;
}

std::optional<PlayerRun> run_player(const std::string& player, const fs::path& folder, bool keep_freed_memory) {
  const fs::path log = folder / "presents.txt";
  fs::remove(log);
  std::vector<std::string> added = {"VK_LAYER_PATH=" TESSARY_PRESENT_LAYER_DIR,
                                    "VK_INSTANCE_LAYERS=VK_LAYER_TESSARY_present_time",
                                    "TESSARY_PRESENT_LOG=" + log.string(),
                                    "VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.json",
                                    "SDL_AUDIODRIVER=dummy"};
  if (keep_freed_memory) added.push_back(kKeepFreedMemory);
  const auto env = environment({"GLIBC_TUNABLES", "VK_LAYER_PATH", "VK_INSTANCE_LAYERS", "VK_ICD_FILENAMES"}, added);

  const double start_time = monotonic_seconds();
  const pid_t pid = start(folder, {player, "large.gltf"}, env, folder / "player.log");
  if (pid < 0) return std::nullopt;
  std::vector<double> presents;
  const double deadline = start_time + 120;
  while (presents.size() < kPresents && monotonic_seconds() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    presents = read_times(log);
  }
  kill(pid, SIGTERM);
  wait_for(pid, 30);
  presents = read_times(log);
  if (presents.size() < kPresents) {
    std::fprintf(stderr, "the player presented %zu pictures; see %s\n", presents.size(),
                 (folder / "player.log").c_str());
    return std::nullopt;
  }
  std::vector<double> gaps;
  for (size_t i = kWarmUpPresents + 1; i < presents.size(); ++i) gaps.push_back(presents[i] - presents[i - 1]);
  return PlayerRun{presents.front() - start_time, summary(gaps).median};
}

std::optional<double> run_viewer(const fs::path& folder) {
  const auto env = environment({"GLIBC_TUNABLES"}, {});
  const double start_time = monotonic_seconds();
  const pid_t pid = start(folder, {"f3d", "--resolution", "1280,720", "--output", "viewer.png", "large.gltf"}, env,
                          folder / "viewer.log");
  if (pid < 0 || wait_for(pid, 120) != 0) {
    std::fprintf(stderr, "f3d failed; see %s\n", (folder / "viewer.log").c_str());
    return std::nullopt;
  }
  return monotonic_seconds() - start_time;
}

void write_demo_file(const fs::path& folder) {
  std::ofstream(folder / "demo.toml") << R"([demo]
name = "Large"
group = "Bench"
party = "Bench"
track = "missing.ogg"
scene = "large.gltf"

[[channels]]
name = "camera_fade"
keys = [{ time = 0, value = "1.0" }]

[[shots]]
name = "Orbit"
time = 0.0
)";
}

void print_series(const char* name, const std::vector<double>& values, double scale, const char* unit) {
  const Summary s = summary(values);
  std::printf("  %-34s min %8.1f %s  median %8.1f %s  (%zu runs)\n", name, s.min * scale, unit, s.median * scale, unit,
              values.size());
}

}  // namespace

int main(int argc, char** argv) {
  ensure_display(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path folder = large_model::prepare_folder("tessary_first_picture_bench");
  if (folder.empty()) {
    std::fprintf(stderr, "baking the large model failed\n");
    return 1;
  }
  write_demo_file(folder);
  const bool have_viewer = std::system("command -v f3d >/dev/null") == 0;
  if (!have_viewer) std::printf("f3d is not installed: no baseline for the first picture\n");

  std::printf("Machine load before: %s\n", machine_load().c_str());
  const char* baseline = std::getenv("TESSARY_BENCH_BASELINE_PLAYER");
  std::vector<double> first_pictures, viewer_runs, frame_times, frame_times_kept, baseline_pictures, baseline_frames;
  for (int round = 0; round < rounds; ++round) {
    if (auto run = run_player(TESSARY_PLAYER, folder, false)) {
      first_pictures.push_back(run->first_picture);
      frame_times.push_back(run->frame_time);
    }
    if (auto run = run_player(TESSARY_PLAYER, folder, true)) frame_times_kept.push_back(run->frame_time);
    if (baseline) {
      if (auto run = run_player(baseline, folder, false)) {
        baseline_pictures.push_back(run->first_picture);
        baseline_frames.push_back(run->frame_time);
      }
    }
    if (have_viewer) {
      if (auto seconds = run_viewer(folder)) viewer_runs.push_back(*seconds);
    }
  }
  std::printf("Machine load after: %s\n", machine_load().c_str());
  if (first_pictures.empty() || frame_times_kept.empty()) return 1;

  std::printf("Start to first presented picture, large model, 1280x720:\n");
  print_series("tessary", first_pictures, 1e3, "ms");
  if (!baseline_pictures.empty()) print_series("tessary, baseline build", baseline_pictures, 1e3, "ms");
  if (!viewer_runs.empty()) {
    print_series("f3d (whole run, one frame to a file)", viewer_runs, 1e3, "ms");
    const Summary ours = summary(first_pictures), theirs = summary(viewer_runs);
    std::printf("  ratio: median %.2f, min %.2f (at most 0.6 wanted)\n", ours.median / theirs.median,
                ours.min / theirs.min);
  }
  std::printf("Frame time, large model, 1280x720 (median gap between presents %zu..%zu of a run):\n",
              kWarmUpPresents + 1, kPresents);
  print_series("tessary", frame_times, 1e3, "ms");
  print_series("tessary, glibc keeps freed memory", frame_times_kept, 1e3, "ms");
  if (!baseline_frames.empty()) print_series("tessary, baseline build", baseline_frames, 1e3, "ms");
  const Summary plain = summary(frame_times), kept = summary(frame_times_kept);
  std::printf("  ratio: median %.2f, min %.2f (at most 1.25 wanted)\n", plain.median / kept.median,
              plain.min / kept.min);
  return 0;
}
