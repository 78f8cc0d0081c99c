#include "renderer/mesh_dispatch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Device {
  const char* name;
  MeshDispatchLimits limits;
};

constexpr uint32_t kLeast[3] = {65535, 65535, 65535};
constexpr uint32_t kNvidia[3] = {4194304, 65535, 65535};
constexpr uint32_t kLavapipe[3] = {65536, 65536, 65536};

// maxMeshWorkGroupCount and maxMeshWorkGroupTotalCount as the drivers report
// them, and whether the device is a software rasteriser.
const MeshDispatchLimits kBroken{{65535, 65535, 0}, 1u << 22};

const Device kDevices[] = {
    {"NVIDIA desktop", mesh_dispatch_limits(kNvidia, 4194304, false)},
    {"AMD desktop (RADV)", mesh_dispatch_limits(kLeast, 4194304, false)},
    {"Intel Arc (ANV)", mesh_dispatch_limits(kLeast, 4194304, false)},
    {"lavapipe", mesh_dispatch_limits(kLavapipe, 4194304, true)},
    {"the least any device offers", mesh_dispatch_limits(kLeast, 4194304, false)},
};

struct Draw {
  uint32_t meshlets;
  uint32_t instances;
};

// A big mesh instanced many times, one too big for a dispatch's x, the most
// instances a frame slot holds, and the greatest counts the formats allow.
const Draw kDraws[] = {{1, 1},           {2200, 2000}, {70000, 1},      {70000, 100}, {1, 65000},
                       {64, 65535},      {65535, 64},  {4194304, 3},   {1u << 26, 65000}};

// Every dispatch within the limits, and the chunks tiling the meshlets x instances exactly.
void expect_fits_and_covers(const MeshDispatchSplit& split, Draw draw, const MeshDispatchLimits& limits) {
  EXPECT_GE(split.meshlets, 1u);
  EXPECT_GE(split.instances, 1u);
  EXPECT_LE(split.meshlets, limits.max_count[0]);
  EXPECT_LE(split.instances, limits.max_count[2]);
  EXPECT_LE(uint64_t(split.meshlets) * split.instances, limits.max_total);
  // Every chunk but the last is full, and the last holds at least one.
  EXPECT_LT(uint64_t(split.meshlets) * (split.meshlet_chunks - 1), draw.meshlets);
  EXPECT_GE(uint64_t(split.meshlets) * split.meshlet_chunks, draw.meshlets);
  EXPECT_LT(uint64_t(split.instances) * (split.instance_chunks - 1), draw.instances);
  EXPECT_GE(uint64_t(split.instances) * split.instance_chunks, draw.instances);
}

TEST(MeshDispatch, EveryDrawFitsEachDevicesLimitsAndCoversItsMeshletsAndInstances) {
  for (const Device& device : kDevices) {
    for (const Draw draw : kDraws) {
      SCOPED_TRACE(std::string(device.name) + ": " + std::to_string(draw.meshlets) + " meshlets x " +
                   std::to_string(draw.instances) + " instances");
      const auto split = split_mesh_dispatch(draw.meshlets, draw.instances, device.limits);
      ASSERT_TRUE(split.has_value());
      expect_fits_and_covers(*split, draw, device.limits);
      // Each dispatch filled at least to a quarter of what one may take.
      const uint64_t most = device.limits.max_total;
      const uint64_t groups = uint64_t(draw.meshlets) * draw.instances;
      const uint64_t dispatches = uint64_t(split->meshlet_chunks) * split->instance_chunks;
      EXPECT_LE(dispatches, 4 * ((groups + most - 1) / most) + split->meshlet_chunks + split->instance_chunks);
    }
  }
}

TEST(MeshDispatch, CountsOfDispatchesOnRealLimits) {
  const MeshDispatchLimits& lavapipe = kDevices[3].limits;
  const MeshDispatchLimits& nvidia = kDevices[0].limits;  // x alone would take 4,194,304
  const MeshDispatchLimits& radv = kDevices[1].limits;
  struct Case {
    Draw draw;
    const MeshDispatchLimits* limits;
    MeshDispatchSplit expected;
  };
  const Case cases[] = {
      // One dispatch whenever it fits.
      {{1, 1}, &lavapipe, {1, 1, 1, 1}},
      {{2200, 29}, &lavapipe, {2200, 29, 1, 1}},
      // 4,400,000 work groups pass a GPU's total: two dispatches of whole meshlet runs.
      {{2200, 2000}, &nvidia, {2200, 1000, 1, 2}},
      {{2200, 2000}, &radv, {2200, 1000, 1, 2}},
      // A software rasteriser takes 65,536 work groups a dispatch: runs of 29 instances.
      {{2200, 2000}, &lavapipe, {2200, 29, 1, 69}},
      // 70,000 meshlets pass x on AMD and a software dispatch's share on lavapipe: even
      // halves; NVIDIA's x takes them in one.
      {{70000, 1}, &lavapipe, {35000, 1, 2, 1}},
      {{70000, 1}, &radv, {35000, 1, 2, 1}},
      {{70000, 1}, &nvidia, {70000, 1, 1, 1}},
      {{70000, 100}, &lavapipe, {35000, 1, 2, 100}},
      // More instances than z allows on AMD, not on lavapipe.
      {{1, 65536}, &radv, {1, 32768, 1, 2}},
      {{1, 65536}, &lavapipe, {1, 65536, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.draw.meshlets) + " x " + std::to_string(c.draw.instances));
    const auto split = split_mesh_dispatch(c.draw.meshlets, c.draw.instances, *c.limits);
    ASSERT_TRUE(split.has_value());
    EXPECT_EQ(split->meshlets, c.expected.meshlets);
    EXPECT_EQ(split->instances, c.expected.instances);
    EXPECT_EQ(split->meshlet_chunks, c.expected.meshlet_chunks);
    EXPECT_EQ(split->instance_chunks, c.expected.instance_chunks);
  }
}

uint64_t dispatches(uint32_t meshlets, uint32_t instances, const MeshDispatchLimits& limits) {
  const auto split = split_mesh_dispatch(meshlets, instances, limits);
  return split ? uint64_t(split->meshlet_chunks) * split->instance_chunks : 0;
}

// Against every cut of the instances into a kept and a mirrored run, on each
// device and on tight limits where most cuts add a dispatch: the bound is the
// worst cut's count, never below it (a frame would grow its list) nor above.
TEST(MeshDispatch, TwoRunsTakeAtMostTheirBoundWhereverTheInstancesAreCutAndTheWorstCutReachesIt) {
  std::vector<Device> devices(std::begin(kDevices), std::end(kDevices));
  devices.push_back({"tight: 3 x 1 x 2, 4 in all", MeshDispatchLimits{{3, 1, 2}, 4}});
  devices.push_back({"tight: 4 x 1 x 5, 8 in all", MeshDispatchLimits{{4, 1, 5}, 8}});
  std::vector<Draw> draws(std::begin(kDraws), std::end(kDraws));
  for (const uint32_t instances : {0u, 2u, 3u, 4u, 5u, 9u, 10u, 11u, 30u}) {
    for (const uint32_t meshlets : {1u, 2u, 3u, 7u}) draws.push_back({meshlets, instances});
  }
  draws.push_back({0, 9});
  for (const Device& device : devices) {
    for (const Draw draw : draws) {
      SCOPED_TRACE(std::string(device.name) + ": " + std::to_string(draw.meshlets) + " meshlets x " +
                   std::to_string(draw.instances) + " instances");
      uint64_t worst = 0;
      for (uint32_t kept = 0; kept <= draw.instances; ++kept) {
        worst = std::max(worst, dispatches(draw.meshlets, kept, device.limits) +
                                    dispatches(draw.meshlets, draw.instances - kept, device.limits));
      }
      EXPECT_EQ(most_dispatches_in_two_runs(draw.meshlets, draw.instances, device.limits), worst);
    }
  }
}

TEST(MeshDispatch, TwoRunsBoundOnRealLimits) {
  const MeshDispatchLimits& lavapipe = kDevices[3].limits;
  const MeshDispatchLimits& nvidia = kDevices[0].limits;
  const MeshDispatchLimits& radv = kDevices[1].limits;
  struct Case {
    Draw draw;
    const MeshDispatchLimits* limits;
    uint64_t expected;
  };
  const Case cases[] = {
      {{1, 1}, &lavapipe, 1},  // one instance makes one run
      {{1, 2}, &nvidia, 2},
      // 69 dispatches of 29 instances for the whole; a lone kept instance
      // leaves 1,999 mirrored ones, still 69 dispatches.
      {{2200, 2000}, &lavapipe, 70},
      {{2200, 2000}, &radv, 3},
      // One instance a dispatch: a cut adds nothing.
      {{70000, 100}, &lavapipe, 200},
      {{70000, 100}, &nvidia, 3},
      // 65,536 instances on a z of 65,535: the whole takes two dispatches, and
      // so does every cut, 1 + 65,535 at worst.
      {{1, 65536}, &radv, 2},
      {{5, 0}, &radv, 0},
      {{1, 5}, &kBroken, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.draw.meshlets) + " x " + std::to_string(c.draw.instances));
    EXPECT_EQ(most_dispatches_in_two_runs(c.draw.meshlets, c.draw.instances, *c.limits), c.expected);
  }
}

TEST(MeshDispatch, ASoftwareRasteriserTakesAtMostItsShareADispatchAndAGpuWhatItReports) {
  EXPECT_EQ(mesh_dispatch_limits(kNvidia, 4194304, true).max_total, kSoftwareWorkGroupsPerDispatch);
  EXPECT_EQ(mesh_dispatch_limits(kNvidia, 4194304, false).max_total, 4194304u);
  EXPECT_EQ(mesh_dispatch_limits(kLavapipe, 1000, true).max_total, 1000u);
}

TEST(MeshDispatch, NothingToDrawGivesNoDispatchAndZeroLimitsGiveNoSplit) {
  const MeshDispatchLimits limits;
  for (const Draw draw : {Draw{0, 5}, Draw{5, 0}, Draw{0, 0}}) {
    const auto split = split_mesh_dispatch(draw.meshlets, draw.instances, limits);
    ASSERT_TRUE(split.has_value());
    EXPECT_EQ(uint64_t(split->meshlet_chunks) * split->instance_chunks, 0u);
  }
  for (const MeshDispatchLimits broken : {MeshDispatchLimits{{0, 65535, 65535}, 1u << 22},
                                          MeshDispatchLimits{{65535, 65535, 0}, 1u << 22},
                                          MeshDispatchLimits{{65535, 65535, 65535}, 0}}) {
    EXPECT_FALSE(split_mesh_dispatch(1, 1, broken).has_value());
  }
}

}  // namespace
