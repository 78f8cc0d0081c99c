// The CPU side of one frame (animation sampling, world matrices, instance
// transforms and the draw data written into a mapped-like buffer) for N
// instances of one mesh, beside a memcpy of the same number of output bytes.
// Two scenes: every instance below one of 1,000 animated nodes, and one in
// ten of them so with the rest below still nodes. Prints the ratios at the end.

#include "renderer/draw_data.hpp"
#include "scene/camera.hpp"
#include "scene/scene_update.hpp"
#include "timeline/spline.hpp"

#include "time_per_iteration.hpp"

#include <benchmark/benchmark.h>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

// Node indices 0 to 999 are the animated roots, 1000 to 1099 the still roots, and the instance
// nodes follow from index 1100 on.
constexpr uint32_t kAnimatedNodes = 1000;
constexpr uint32_t kStillRoots = 100;
// With keys 6.5 apart, the 16 keys span animation times 0 to 97.5.
constexpr uint32_t kKeys = 16;

GpuPrimitive make_primitive() {
  GpuPrimitive primitive;
  primitive.buffer.device_address = 0x100000;
  primitive.vertex_count = 24;
  primitive.meshlet_count = 1;
  primitive.meshlet_aux_count = 8;
  primitive.attribute_flags = 5;
  primitive.material = 1;
  return primitive;
}

// A root or child at offset `t` from its parent: element 3 of the rotation is 1 and the other
// three stay 0, and the scale is 1, so only the translation moves it.
NodeRecord make_node(uint32_t parent, glm::vec3 t) {
  NodeRecord n{};
  n.parent = parent;
  n.translation[0] = t.x, n.translation[1] = t.y, n.translation[2] = t.z;
  n.rotation[3] = 1.0f;
  n.scale[0] = n.scale[1] = n.scale[2] = 1.0f;
  return n;
}

// 1,000 animated roots (translation, rotation and scale of 16 keys each) and
// 100 still ones, and `instances` children that no animation drives, one in
// `moving_every` of them below an animated root and the others below a still
// one, all shown by one range.
struct Scene {
  std::vector<NodeRecord> nodes;
  std::vector<RangeRecord> ranges;
  std::vector<uint32_t> index_list;
  std::vector<ModelAnimation> animations;
  std::vector<std::vector<GpuPrimitive>> meshes{{make_primitive()}};

  Scene(uint32_t instances, uint32_t moving_every) {
    // Animated roots sit on a grid 40 wide in x and z: root 85 is at (5, 0, 2).
    for (uint32_t i = 0; i < kAnimatedNodes; ++i) nodes.push_back(make_node(kNoParent, {float(i % 40), 0, float(i / 40)}));
    for (uint32_t i = 0; i < kStillRoots; ++i) nodes.push_back(make_node(kNoParent, {float(i % 10), -3, float(i / 10)}));
    for (uint32_t i = 0; i < instances; ++i) {
      // With `moving_every` 10, instance 20 goes below animated root (20 / 10) % 1000 = 2 and
      // instance 23 below still root 1000 + 23 % 100 = 1023. With `moving_every` 1, instances i, i
      // + 1000, i + 2000 and so on share animated root i % 1000.
      const uint32_t parent = i % moving_every == 0 ? (i / moving_every) % kAnimatedNodes : kAnimatedNodes + i % kStillRoots;
      index_list.push_back(uint32_t(nodes.size()));
      // Each thousand instances sits 0.5 higher, so children sharing a parent do not coincide:
      // instance 1005 is at y 0.5 below the same root as instance 5.
      nodes.push_back(make_node(parent, {0, 0.5f * float(i / kAnimatedNodes), 0}));
    }
    // A single range record over the `instances` entries of `index_list`, so the frame draws all
    // of them.
    ranges.push_back(RangeRecord{0, instances, 0, 0});

    ModelAnimation animation;
    for (uint32_t i = 0; i < kAnimatedNodes; ++i) {
      std::vector<Vec3SplineKey> moves, sizes;
      std::vector<QuatSplineKey> turns;
      for (uint32_t k = 0; k < kKeys; ++k) {
        // Key k sits at time 6.5 k: 0, 6.5, 13 and so on.
        const float t = float(k) * 6.5f;
        // The translation keeps the root's grid x and z and moves y along sin(k) between -1 and 1.
        moves.push_back({t, glm::vec3(float(i % 40), std::sin(float(k)), float(i / 40)), Vec3KeyInterpolation::Linear});
        // Scale repeats 1.0, 1.1, 1.2 across the keys.
        sizes.push_back({t, glm::vec3(1.0f + 0.1f * float(k % 3)), Vec3KeyInterpolation::Linear});
        // Each key turns a further 0.4 radians about y, so key 15 is at 6 radians.
        turns.push_back({t, glm::angleAxis(0.4f * float(k), glm::vec3(0, 1, 0)), QuatKeyInterpolation::Linear});
      }
      animation.translations.push_back(spline_from_keys(moves));
      animation.rotations.push_back(spline_from_keys(turns));
      animation.scales.push_back(spline_from_keys(sizes));
      // Three bindings per root, with third field 0, `kChannelRotation` and `kChannelScale`, each
      // pairing the root with the spline pushed at index i for that channel.
      animation.bindings.push_back({i, i, 0});
      animation.bindings.push_back({i, i, kChannelRotation});
      animation.bindings.push_back({i, i, kChannelScale});
    }
    animations.push_back(std::move(animation));
  }
};

// Seconds per frame by scene and instance count.
std::map<std::pair<std::string, int64_t>, double> seconds;

// Builds the scene once, outside the timed loop; each timed iteration samples the animation,
// updates the scene into `lists`, then lays out the draws into the slot bytes. The seconds per
// iteration go into `seconds` under this scene's name and instance count, where `main` finds them.
void frame_cpu(benchmark::State& state, const char* name, uint32_t moving_every) {
  const Scene scene(uint32_t(state.range(0)), moving_every);
  std::vector<std::byte> slot_bytes(FRAME_SLOT_SIZE);
  FrameLists lists;
  const glm::mat4 view_projection = projection_matrix(1920, 1080) * orbit_camera(50, 0.3f, 0.2f).view;
  // Starting at 1 and adding 0.016 per iteration makes each frame sample a new time; after about
  // 6,000 iterations `t` passes 97.5, the last key's time.
  float t = 1.0f;
  std::vector<PrimitiveDraw> draws;
  seconds[{name, state.range(0)}] = time_per_iteration(state, [&] {
    update_scene(SceneInputs{scene.nodes, scene.ranges, scene.index_list, scene.animations, 1}, t, lists);
    // A new writer each iteration, so every frame writes into the same slot bytes from the start.
    SlotWriter slot{slot_bytes, 408 + 16 * 2};
    lay_out_draws(DrawInputs{DrawPath::Indexed, lists.draw_records, scene.meshes, instance_list(lists),
                             view_projection, 0},
                  slot, draws);
    // These keep the compiler from dropping the writes to the slot and the draw list, which
    // nothing else reads.
    benchmark::DoNotOptimize(slot_bytes.data());
    benchmark::DoNotOptimize(draws.data());
    benchmark::ClobberMemory();
    t += 0.016f;
  });
  // Only the instance transforms count as bytes processed, the same count the memcpy benchmark
  // copies, so the two throughputs compare directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * int64_t(sizeof(InstanceTransform)));
}

void BM_FrameCpu(benchmark::State& state) { frame_cpu(state, "all moving", 1); }
void BM_FrameCpuMostlyStill(benchmark::State& state) { frame_cpu(state, "one in ten moving", 10); }

// The baseline: one copy of as many bytes as the instance transforms of the frame, into a slot
// buffer of the same size, at offset 440 (the 408 + 16 * 2 given to the slot writer above).
void BM_MemcpyOfTheSameBytes(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0)) * sizeof(InstanceTransform);
  std::vector<std::byte> source(bytes, std::byte{1});
  std::vector<std::byte> slot_bytes(FRAME_SLOT_SIZE);
  seconds[{"memcpy", state.range(0)}] = time_per_iteration(state, [&] {
    std::memcpy(slot_bytes.data() + 440, source.data(), bytes);
    benchmark::DoNotOptimize(slot_bytes.data());
    benchmark::ClobberMemory();
  });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// These three counts must match those `main` looks up; a count missing from the map is skipped
// there.
BENCHMARK(BM_FrameCpu)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameCpuMostlyStill)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyOfTheSameBytes)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // For each scene and count, the frame time is divided by the memcpy time of the same count; a
  // pair missing from `seconds`, as when a benchmark is filtered out, prints nothing.
  for (const char* scene : {"all moving", "one in ten moving"}) {
    for (const int64_t n : {1000, 10000, 50000}) {
      const auto frame = seconds.find({scene, n});
      const auto copy = seconds.find({"memcpy", n});
      if (frame == seconds.end() || copy == seconds.end()) continue;
      std::printf("%s, %lld instances: frame CPU %.1f us, memcpy of its output %.1f us: ratio %.2f%s\n", scene,
                  static_cast<long long>(n), frame->second * 1e6, copy->second * 1e6, frame->second / copy->second,
                  n == 10000 ? " (at most 4 wanted)" : "");
    }
    // The cost of one added instance: the time difference over the 40,000 added instances, so 2.0
    // ms at 50,000 and 0.4 ms at 10,000 give 1.6e-3 / 40,000 = 40 ns.
    const auto small = seconds.find({scene, 10000});
    const auto large = seconds.find({scene, 50000});
    if (small != seconds.end() && large != seconds.end()) {
      std::printf("%s: %.1f ns per added instance from 10,000 to 50,000\n", scene,
                  (large->second - small->second) / 40000 * 1e9);
    }
  }
}
