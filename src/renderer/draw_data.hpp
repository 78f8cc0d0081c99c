#pragma once

#include "common/fatal.hpp"
#include "renderer/gpu_model.hpp"
#include "renderer/mesh_dispatch.hpp"
#include "scene/scene_update.hpp"
#include "frame_data.h"

#include <glm/mat4x4.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

// Writing the draw data of a frame into its slot of the constant buffer, and
// the push-constant words that point the shaders at it. The slot is any byte
// span (the mapped constant buffer in the player, a plain array in tests);
// every write is checked against its end.

enum class DrawPath { Indexed, MeshShader };

struct SlotWriter {
  std::span<std::byte> bytes;  // the whole frame slot
  uint32_t cursor = 0;         // next free byte of the draw data
};

inline void check_slot_room(const SlotWriter& slot, uint64_t offset, uint64_t size) {
  if (offset + size > slot.bytes.size()) {
    fatal("frame slot overflow: " + std::to_string(size) + " bytes at " + std::to_string(offset) +
          " pass the slot's " + std::to_string(slot.bytes.size()) + " bytes");
  }
}

// The constant block and the materials at the start of the slot; the cursor
// then stands at the first byte after them.
void write_frame_constants(SlotWriter& slot, const FrameConstants& constants, std::span<const GpuMaterial> materials);

// Whether a world matrix mirrors what it draws (a negative determinant of its
// upper 3x3), which turns the winding of its triangles round.
bool mirrors(const glm::mat4& world);

// model_view_projection = view_projection x world, then world, for each
// instance, as a block of entries from `offset` on: the instances that keep
// the winding first, in order, then the mirrored ones, from the block's end
// backwards. Returns how many keep the winding. An instance node without a
// world matrix stops the program.
uint32_t write_instance_transforms(SlotWriter& slot, uint32_t offset, const glm::mat4& view_projection,
                                   InstanceList instances);

uint32_t write_meshlet_header(SlotWriter& slot, uint32_t offset, uint32_t meshlet_count, uint32_t meshlet_aux_count,
                              uint64_t buffer_address);

// "assertion failed: material_index < 1 << 12" for a material of 4096 or more.
// The first instance and meshlet are 0.
DrawPushConstants draw_push_constants(uint32_t data_offset, uint32_t frame_slot, uint32_t vertex_count,
                                      uint64_t address, uint32_t attribute_flags, uint32_t material);

// What the layout of a frame's draws reads: the draw records, the model's
// meshes, the instances and the camera's view-projection.
struct DrawInputs {
  DrawPath path = DrawPath::Indexed;
  std::span<const DrawRecord> draws;
  std::span<const std::vector<GpuPrimitive>> meshes;  // per mesh, its primitives
  InstanceList instances;
  glm::mat4 view_projection{1.0f};
  uint32_t frame_slot = 0;
  MeshDispatchLimits mesh_limits{};  // the device's, for the mesh-shader path
};

// One draw of a primitive: the recording sets the front face, pushes `push`
// and draws the primitive `instance_count` times; on the mesh-shader path it
// dispatches (meshlet_count, 1, instance_count) work groups.
struct PrimitiveDraw {
  const GpuPrimitive* primitive = nullptr;
  DrawPushConstants push{};
  uint32_t instance_count = 0;
  uint32_t meshlet_count = 0;  // mesh-shader path only
  bool mirrored = false;       // clockwise triangles face the front
};

// Lays out the draws of a frame in order from the slot's cursor on and lists
// them in `out` (emptied first; its capacity is kept). Indexed path: one
// block of instance transforms per draw record, shared by its primitives.
// Mesh-shader path: per primitive a MeshletDrawHeader followed by its own
// copy of the transforms, drawn by as many dispatches as the limits ask.
// Per draw record, the draws of instances that keep the winding come first,
// those of mirrored ones after; a part without instances gets no draw. A mesh
// or instance range out of bounds, and limits that let no dispatch through,
// stop the program.
void lay_out_draws(const DrawInputs& inputs, SlotWriter& slot, std::vector<PrimitiveDraw>& out);

// The most draws lay_out_draws can list for the draw records made from
// `ranges` (one per range: its mesh and its count of instances), however many
// of the instances mirror: per record and primitive, a kept and a mirrored
// run, each cut into as many dispatches as the limits ask on the mesh-shader
// path. Reserved once a model is installed, so that no frame grows the list.
// A range naming a mesh the model lacks counts as a mesh without primitives.
size_t max_primitive_draws(std::span<const RangeRecord> ranges, std::span<const std::vector<GpuPrimitive>> meshes,
                           DrawPath path, const MeshDispatchLimits& limits);
