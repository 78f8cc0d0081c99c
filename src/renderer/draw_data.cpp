#include "renderer/draw_data.hpp"

#include "renderer/frame_constants.hpp"
#include "scene/matrix_columns.hpp"

void write_frame_constants(SlotWriter& slot, const FrameConstants& constants, std::span<const GpuMaterial> materials) {
  const uint32_t start = draw_data_start(materials.size());
  check_slot_room(slot, 0, start);
  std::memcpy(slot.bytes.data(), &constants, sizeof(constants));
  if (!materials.empty()) {
    std::memcpy(slot.bytes.data() + sizeof(constants), materials.data(), materials.size_bytes());
  }
  slot.cursor = start;
}

uint32_t write_instance_transforms(SlotWriter& slot, uint32_t offset, const glm::mat4& view_projection,
                                   InstanceList instances) {
  const uint64_t size = uint64_t(sizeof(InstanceTransform)) * instances.nodes.size();
  check_slot_room(slot, offset, size);
  std::byte* out = slot.bytes.data() + offset;
  const Columns view_projection_columns = columns_of(view_projection);
  for (const uint32_t node : instances.nodes) {
    if (node >= instances.worlds.size()) {
      fatal("index out of bounds: instance node " + std::to_string(node) + " of " +
            std::to_string(instances.worlds.size()));
    }
    const Columns world = columns_of(instances.worlds[node]);
    const Columns model_view_projection = multiply(view_projection_columns, world);
    std::memcpy(out, &model_view_projection, 64);
    std::memcpy(out + 64, &world, 64);
    out += sizeof(InstanceTransform);
  }
  return static_cast<uint32_t>(offset + size);
}

uint32_t write_meshlet_header(SlotWriter& slot, uint32_t offset, uint32_t meshlet_count, uint32_t meshlet_aux_count,
                              uint64_t buffer_address) {
  check_slot_room(slot, offset, sizeof(MeshletDrawHeader));
  MeshletDrawHeader header{};
  header.meshlet_words = 4u * meshlet_count;
  header.aux_words = 16u * meshlet_count + 4u * meshlet_aux_count;
  store_address(header.buffer_address, buffer_address);
  std::memcpy(slot.bytes.data() + offset, &header, sizeof(header));
  return offset + sizeof(MeshletDrawHeader);
}

DrawPushConstants draw_push_constants(uint32_t data_offset, uint32_t frame_slot, uint32_t vertex_count,
                                      uint64_t address, uint32_t attribute_flags, uint32_t material) {
  if (material >= MATERIAL_LIMIT) fatal("assertion failed: material_index < 1 << 12");
  DrawPushConstants push{};
  push.data_offset_and_slot = pack_data_offset_and_slot(data_offset, frame_slot);
  push.vertex_count = vertex_count;
  store_address(push.address, address);
  push.flags_and_material = pack_flags_and_material(attribute_flags, material);
  return push;
}

void lay_out_draws(const DrawInputs& inputs, SlotWriter& slot, std::vector<PrimitiveDraw>& out) {
  out.clear();
  for (const DrawRecord& draw : inputs.draws) {
    if (draw.mesh >= inputs.meshes.size()) {
      fatal("index out of bounds: draw mesh " + std::to_string(draw.mesh) + " of " +
            std::to_string(inputs.meshes.size()));
    }
    if (uint64_t(draw.first_instance) + draw.instance_count > inputs.instances.nodes.size()) {
      fatal("index out of bounds: draw instances end past " + std::to_string(inputs.instances.nodes.size()));
    }
    const InstanceList drawn{inputs.instances.nodes.subspan(draw.first_instance, draw.instance_count),
                             inputs.instances.worlds};
    if (inputs.path == DrawPath::MeshShader) {
      for (const GpuPrimitive& primitive : inputs.meshes[draw.mesh]) {
        const uint32_t header = slot.cursor;
        write_meshlet_header(slot, header, primitive.meshlet_count, primitive.meshlet_aux_count,
                             primitive.buffer.device_address);
        slot.cursor = write_instance_transforms(slot, header + sizeof(MeshletDrawHeader), inputs.view_projection, drawn);
        out.push_back({&primitive,
                       draw_push_constants(header, inputs.frame_slot, primitive.vertex_count,
                                           primitive.buffer.device_address + primitive.meshlet_offset,
                                           primitive.attribute_flags, primitive.material),
                       draw.instance_count});
      }
    } else {
      const uint32_t block = slot.cursor;
      slot.cursor = write_instance_transforms(slot, block, inputs.view_projection, drawn);
      for (const GpuPrimitive& primitive : inputs.meshes[draw.mesh]) {
        out.push_back({&primitive,
                       draw_push_constants(block, inputs.frame_slot, primitive.vertex_count,
                                           primitive.buffer.device_address, primitive.attribute_flags,
                                           primitive.material),
                       draw.instance_count});
      }
    }
  }
}
