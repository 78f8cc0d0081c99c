// The CPU side of one frame (animation sampling, world matrices, instance
// transforms and the draw data written into a mapped-like buffer) for N
// instances of one mesh under 1,000 animated nodes, beside a memcpy of the
// same number of output bytes.

#include "renderer/draw_data.hpp"
#include "scene/camera.hpp"
#include "scene/scene_update.hpp"
#include "timeline/spline.hpp"

#include <benchmark/benchmark.h>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kAnimatedNodes = 1000;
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

NodeRecord make_node(uint32_t parent, glm::vec3 t) {
  NodeRecord n{};
  n.parent = parent;
  n.translation[0] = t.x, n.translation[1] = t.y, n.translation[2] = t.z;
  n.rotation[3] = 1.0f;
  n.scale[0] = n.scale[1] = n.scale[2] = 1.0f;
  return n;
}

// 1,000 animated roots (translation, rotation and scale of 16 keys each), and
// `instances` static children shared out among them, all shown by one range.
struct Scene {
  std::vector<NodeRecord> nodes;
  std::vector<RangeRecord> ranges;
  std::vector<uint32_t> index_list;
  std::vector<ModelAnimation> animations;
  std::vector<std::vector<GpuPrimitive>> meshes{{make_primitive()}};

  explicit Scene(uint32_t instances) {
    for (uint32_t i = 0; i < kAnimatedNodes; ++i) nodes.push_back(make_node(kNoParent, {float(i % 40), 0, float(i / 40)}));
    for (uint32_t i = 0; i < instances; ++i) {
      index_list.push_back(uint32_t(nodes.size()));
      nodes.push_back(make_node(i % kAnimatedNodes, {0, 0.5f * float(i / kAnimatedNodes), 0}));
    }
    ranges.push_back(RangeRecord{0, instances, 0, 0});

    ModelAnimation animation;
    for (uint32_t i = 0; i < kAnimatedNodes; ++i) {
      std::vector<Vec3SplineKey> moves, sizes;
      std::vector<QuatSplineKey> turns;
      for (uint32_t k = 0; k < kKeys; ++k) {
        const float t = float(k) * 6.5f;
        moves.push_back({t, glm::vec3(float(i % 40), std::sin(float(k)), float(i / 40)), Vec3KeyInterpolation::Linear});
        sizes.push_back({t, glm::vec3(1.0f + 0.1f * float(k % 3)), Vec3KeyInterpolation::Linear});
        turns.push_back({t, glm::angleAxis(0.4f * float(k), glm::vec3(0, 1, 0)), QuatKeyInterpolation::Linear});
      }
      animation.translations.push_back(spline_from_keys(moves));
      animation.rotations.push_back(spline_from_keys(turns));
      animation.scales.push_back(spline_from_keys(sizes));
      animation.bindings.push_back({i, i, 0});
      animation.bindings.push_back({i, i, kChannelRotation});
      animation.bindings.push_back({i, i, kChannelScale});
    }
    animations.push_back(std::move(animation));
  }
};

void BM_FrameCpu(benchmark::State& state) {
  const Scene scene(uint32_t(state.range(0)));
  std::vector<std::byte> slot_bytes(FRAME_SLOT_SIZE);
  FrameLists lists;
  const glm::mat4 view_projection = projection_matrix(1920, 1080) * orbit_camera(50, 0.3f, 0.2f).view;
  float t = 1.0f;
  std::vector<PrimitiveDraw> draws;
  for (auto _ : state) {
    update_scene(scene.nodes, scene.ranges, scene.index_list, scene.animations, t, lists);
    SlotWriter slot{slot_bytes, 408 + 16 * 2};
    lay_out_draws(DrawInputs{DrawPath::Indexed, lists.draw_records, scene.meshes, instance_list(lists),
                             view_projection, 0},
                  slot, draws);
    benchmark::DoNotOptimize(slot_bytes.data());
    benchmark::DoNotOptimize(draws.data());
    benchmark::ClobberMemory();
    t += 0.016f;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * int64_t(sizeof(InstanceTransform)));
}

void BM_MemcpyOfTheSameBytes(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0)) * sizeof(InstanceTransform);
  std::vector<std::byte> source(bytes, std::byte{1});
  std::vector<std::byte> slot_bytes(FRAME_SLOT_SIZE);
  for (auto _ : state) {
    std::memcpy(slot_bytes.data() + 440, source.data(), bytes);
    benchmark::DoNotOptimize(slot_bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

BENCHMARK(BM_FrameCpu)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyOfTheSameBytes)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
