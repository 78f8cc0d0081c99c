/*
 * Writes a frame's constants, materials and per-instance transforms into its slot, and turns the
 * draw records into primitive draws whose push constants point into that slot.
 * write_frame_constants runs first: it places constants and materials at the slot's start and sets
 * the cursor after them. From there lay_out_draws appends transform blocks, and on the mesh-shader
 * path meshlet headers, and records their offsets in each draw. max_primitive_draws bounds how
 * long that list can grow.
 */
#include "renderer/draw_data.hpp"

#include "renderer/frame_constants.hpp"
#include "scene/matrix_columns.hpp"

#include <algorithm>
#include <array>
#include <optional>

void write_frame_constants(SlotWriter& slot, const FrameConstants& constants, std::span<const GpuMaterial> materials) {
  const uint32_t start = draw_data_start(materials.size());
  // The room check covers everything up to start, so nothing is copied when constants and
  // materials would not fit.
  check_slot_room(slot, 0, start);
  std::memcpy(slot.bytes.data(), &constants, sizeof(constants));
  if (!materials.empty()) {
    std::memcpy(slot.bytes.data() + sizeof(constants), materials.data(), materials.size_bytes());
  }
  slot.cursor = start;
}

namespace {

// The determinant of the upper 3x3, as the shaders compute it: column 0 dotted
// with the cross product of columns 1 and 2.
float upper_determinant(const Columns& m) {
  const Float4 b = m.c[1], c = m.c[2];
  // Cross product by lane shuffles: lanes (1,2,0) times (2,0,1) minus (2,0,1) times (1,2,0) give
  // (b.y c.z - b.z c.y, b.z c.x - b.x c.z, b.x c.y - b.y c.x). Lane 3 is left out of the sum
  // below, so only the upper 3x3 counts.
  const Float4 cross = __builtin_shufflevector(b, b, 1, 2, 0, 3) * __builtin_shufflevector(c, c, 2, 0, 1, 3) -
                       __builtin_shufflevector(b, b, 2, 0, 1, 3) * __builtin_shufflevector(c, c, 1, 2, 0, 3);
  const Float4 product = m.c[0] * cross;
  return product[0] + product[1] + product[2];
}

}  // namespace

bool mirrors(const glm::mat4& world) { return upper_determinant(columns_of(world)) < 0.0f; }

uint32_t write_instance_transforms(SlotWriter& slot, uint32_t offset, const glm::mat4& view_projection,
                                   InstanceList instances) {
  // The size is reckoned in 64 bits, so a large instance count cannot wrap before the room check.
  const uint64_t size = uint64_t(sizeof(InstanceTransform)) * instances.nodes.size();
  check_slot_room(slot, offset, size);
  // Two cursors fill the block from both ends and meet once every instance is written. Example:
  // worlds A, M, B with M mirrored give A at entry 0, B at entry 1 and M at entry 2, and the call
  // returns 2. Mirrored entries end up in reverse order.
  std::byte* front = slot.bytes.data() + offset;
  std::byte* back = front + size;
  const Columns view_projection_columns = columns_of(view_projection);
  for (const uint32_t node : instances.nodes) {
    if (node >= instances.worlds.size()) {
      fatal("index out of bounds: instance node " + std::to_string(node) + " of " +
            std::to_string(instances.worlds.size()));
    }
    const Columns world = columns_of(instances.worlds[node]);
    const Columns model_view_projection = multiply(view_projection_columns, world);
    std::byte* out = front;
    if (upper_determinant(world) < 0.0f) {
      back -= sizeof(InstanceTransform);
      out = back;
    } else {
      front += sizeof(InstanceTransform);
    }
    // Each entry is 64 bytes of model_view_projection followed by 64 bytes of world.
    std::memcpy(out, &model_view_projection, 64);
    std::memcpy(out + 64, &world, 64);
  }
  return static_cast<uint32_t>((front - slot.bytes.data() - offset) / sizeof(InstanceTransform));
}

uint32_t write_meshlet_header(SlotWriter& slot, uint32_t offset, uint32_t meshlet_count, uint32_t meshlet_aux_count,
                              uint64_t buffer_address) {
  check_slot_room(slot, offset, sizeof(MeshletDrawHeader));
  MeshletDrawHeader header{};
  // Example: 10 meshlets and 3 aux entries give 40 meshlet words and 16 × 10 + 4 × 3 = 172 aux
  // words.
  header.meshlet_words = 4u * meshlet_count;
  header.aux_words = 16u * meshlet_count + 4u * meshlet_aux_count;
  store_address(header.buffer_address, buffer_address);
  std::memcpy(slot.bytes.data() + offset, &header, sizeof(header));
  return offset + sizeof(MeshletDrawHeader);
}

DrawPushConstants draw_push_constants(uint32_t data_offset, uint32_t frame_slot, uint32_t vertex_count,
                                      uint64_t address, uint32_t attribute_flags, uint32_t material) {
  // Checked before packing, since pack_flags_and_material puts the material and the attribute
  // flags into one word.
  if (material >= MATERIAL_LIMIT) fatal("assertion failed: material_index < 1 << 12");
  DrawPushConstants push{};
  push.data_offset_and_slot = pack_data_offset_and_slot(data_offset, frame_slot);
  push.vertex_count = vertex_count;
  store_address(push.address, address);
  push.flags_and_material = pack_flags_and_material(attribute_flags, material);
  return push;
}

namespace {

// The draws of one primitive's instances [first, first + count) of the block
// behind its header: as many dispatches as the device's limits ask.
void add_meshlet_draws(const GpuPrimitive& primitive, const DrawPushConstants& push, uint32_t first, uint32_t count,
                       bool mirrored, const MeshDispatchLimits& limits, std::vector<PrimitiveDraw>& out) {
  // The draws are every meshlet chunk crossed with every instance chunk of the split.
  const std::optional<MeshDispatchSplit> split = split_mesh_dispatch(primitive.meshlet_count, count, limits);
  if (!split) fatal("the device's mesh-shader limits let no work group through");
  DrawPushConstants chunk = push;
  for (uint32_t m = 0; m < split->meshlet_chunks; ++m) {
    chunk.first_meshlet = m * split->meshlets;
    // The last chunk may be short. Example: 10 meshlets in chunks of 4 start at 0, 4 and 8 and
    // hold 4, 4 and 2.
    const uint32_t meshlets = std::min(split->meshlets, primitive.meshlet_count - chunk.first_meshlet);
    for (uint32_t i = 0; i < split->instance_chunks; ++i) {
      const uint32_t at = i * split->instances;
      chunk.first_instance = first + at;
      out.push_back({&primitive, chunk, std::min(split->instances, count - at), meshlets, mirrored});
    }
  }
}

// A block's instances as the transforms lie: the `kept` ones first, then the
// mirrored ones; an empty run gets no draw.
struct InstanceRun {
  uint32_t first = 0;
  uint32_t count = 0;
  bool mirrored = false;
};

std::array<InstanceRun, 2> instance_runs(uint32_t kept, uint32_t instance_count) {
  // Example: 5 instances of which 3 keep the winding give a kept run [0,3) and a mirrored run
  // [3,5).
  return {{{0, kept, false}, {kept, instance_count - kept, true}}};
}

}  // namespace

void lay_out_draws(const DrawInputs& inputs, SlotWriter& slot, std::vector<PrimitiveDraw>& out) {
  out.clear();
  for (const DrawRecord& draw : inputs.draws) {
    if (draw.mesh >= inputs.meshes.size()) {
      fatal("index out of bounds: draw mesh " + std::to_string(draw.mesh) + " of " +
            std::to_string(inputs.meshes.size()));
    }
    // The sum is taken in 64 bits, so a first_instance near the 32-bit limit cannot wrap past the
    // check.
    if (uint64_t(draw.first_instance) + draw.instance_count > inputs.instances.nodes.size()) {
      fatal("index out of bounds: draw instances end past " + std::to_string(inputs.instances.nodes.size()));
    }
    const InstanceList drawn{inputs.instances.nodes.subspan(draw.first_instance, draw.instance_count),
                             inputs.instances.worlds};
    const std::vector<GpuPrimitive>& primitives = inputs.meshes[draw.mesh];
    // Every primitive of the record sees the same instances, so the same split
    // into kept and mirrored ones: all kept draws first, then the mirrored.
    uint32_t kept = draw.instance_count;
    if (inputs.path == DrawPath::MeshShader) {
      const uint32_t first_header = slot.cursor;
      // Each primitive gets a header plus its own full copy of the transforms, so primitive p's
      // block starts at first_header + p × stride.
      const auto stride = static_cast<uint32_t>(sizeof(MeshletDrawHeader) + sizeof(InstanceTransform) * draw.instance_count);
      for (const GpuPrimitive& primitive : primitives) {
        const uint32_t header = slot.cursor;
        write_meshlet_header(slot, header, primitive.meshlet_count, primitive.meshlet_aux_count,
                             primitive.buffer.device_address);
        // Every primitive writes the same instances, so kept comes out the same on each round.
        kept = write_instance_transforms(slot, header + sizeof(MeshletDrawHeader), inputs.view_projection, drawn);
        // The cursor moves on by the full stride, because the block holds kept and mirrored
        // instances alike.
        slot.cursor = header + stride;
      }
      for (const InstanceRun run : instance_runs(kept, draw.instance_count)) {
        if (run.count == 0) continue;
        for (size_t p = 0; p < primitives.size(); ++p) {
          const GpuPrimitive& primitive = primitives[p];
          const DrawPushConstants push = draw_push_constants(
              first_header + uint32_t(p) * stride, inputs.frame_slot, primitive.vertex_count,
              primitive.buffer.device_address + primitive.meshlet_offset, primitive.attribute_flags,
              primitive.material);
          add_meshlet_draws(primitive, push, run.first, run.count, run.mirrored, inputs.mesh_limits, out);
        }
      }
    } else {
      const uint32_t block = slot.cursor;
      kept = write_instance_transforms(slot, block, inputs.view_projection, drawn);
      // One block serves every primitive of the record; each draw finds it through data_offset and
      // the run's first instance.
      slot.cursor = static_cast<uint32_t>(block + sizeof(InstanceTransform) * draw.instance_count);
      for (const InstanceRun run : instance_runs(kept, draw.instance_count)) {
        if (run.count == 0) continue;
        for (const GpuPrimitive& primitive : primitives) {
          DrawPushConstants push = draw_push_constants(block, inputs.frame_slot, primitive.vertex_count,
                                                       primitive.buffer.device_address, primitive.attribute_flags,
                                                       primitive.material);
          push.first_instance = run.first;
          out.push_back({&primitive, push, run.count, 0, run.mirrored});
        }
      }
    }
  }
}

size_t max_primitive_draws(std::span<const RangeRecord> ranges, std::span<const std::vector<GpuPrimitive>> meshes,
                           DrawPath path, const MeshDispatchLimits& limits) {
  uint64_t total = 0;
  for (const RangeRecord& range : ranges) {
    if (range.mesh >= meshes.size()) continue;
    for (const GpuPrimitive& primitive : meshes[range.mesh]) {
      // On the indexed path there is at most one draw per run: a range of 0 instances counts 0, of
      // 1 counts 1, and of more counts 2.
      total += path == DrawPath::MeshShader ? most_dispatches_in_two_runs(primitive.meshlet_count, range.count, limits)
                                            : std::min<uint64_t>(range.count, 2);
    }
  }
  return total;
}
