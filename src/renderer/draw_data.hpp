#pragma once

#include "common/fatal.hpp"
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

// model_view_projection = view_projection x world, then world, for each
// instance, from `offset` on. Returns the offset after them. An instance node
// without a world matrix stops the program.
uint32_t write_instance_transforms(SlotWriter& slot, uint32_t offset, const glm::mat4& view_projection,
                                   InstanceList instances);

uint32_t write_meshlet_header(SlotWriter& slot, uint32_t offset, uint32_t meshlet_count, uint32_t meshlet_aux_count,
                              uint64_t buffer_address);

// "assertion failed: material_index < 1 << 12" for a material of 4096 or more.
DrawPushConstants draw_push_constants(uint32_t data_offset, uint32_t frame_slot, uint32_t vertex_count,
                                      uint64_t address, uint32_t attribute_flags, uint32_t material);

// Lays out the draws of a frame in order and hands each primitive's draw to
// `emit(primitive, push_constants, instance_count)`. Indexed path: one block
// of instance transforms per draw record, shared by its primitives. Mesh-shader
// path: per primitive a MeshletDrawHeader followed by its own copy of the
// transforms. `Primitive` is GpuPrimitive in the player: the fields read are
// buffer.device_address, meshlet_offset, vertex_count, meshlet_count,
// meshlet_aux_count, attribute_flags and material.
template <class Primitive, class Emit>
void lay_out_draws(DrawPath path, std::span<const DrawRecord> draws, const std::vector<std::vector<Primitive>>& meshes,
                   InstanceList instances, const glm::mat4& view_projection,
                   uint32_t frame_slot, SlotWriter& slot, Emit&& emit) {
  for (const DrawRecord& draw : draws) {
    if (draw.mesh >= meshes.size()) {
      fatal("index out of bounds: draw mesh " + std::to_string(draw.mesh) + " of " + std::to_string(meshes.size()));
    }
    if (uint64_t(draw.first_instance) + draw.instance_count > instances.nodes.size()) {
      fatal("index out of bounds: draw instances end past " + std::to_string(instances.nodes.size()));
    }
    const InstanceList drawn{instances.nodes.subspan(draw.first_instance, draw.instance_count), instances.worlds};
    if (path == DrawPath::MeshShader) {
      for (const Primitive& primitive : meshes[draw.mesh]) {
        const uint32_t header = slot.cursor;
        write_meshlet_header(slot, header, primitive.meshlet_count, primitive.meshlet_aux_count,
                             primitive.buffer.device_address);
        slot.cursor = write_instance_transforms(slot, header + sizeof(MeshletDrawHeader), view_projection, drawn);
        emit(primitive,
             draw_push_constants(header, frame_slot, primitive.vertex_count,
                                 primitive.buffer.device_address + primitive.meshlet_offset, primitive.attribute_flags,
                                 primitive.material),
             draw.instance_count);
      }
    } else {
      const uint32_t block = slot.cursor;
      slot.cursor = write_instance_transforms(slot, block, view_projection, drawn);
      for (const Primitive& primitive : meshes[draw.mesh]) {
        emit(primitive,
             draw_push_constants(block, frame_slot, primitive.vertex_count, primitive.buffer.device_address,
                                 primitive.attribute_flags, primitive.material),
             draw.instance_count);
      }
    }
  }
}
