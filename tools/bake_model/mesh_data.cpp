/*
 * Bakes one mesh primitive into a single zero-filled byte buffer plus the header that describes
 * it. The buffer holds positions at offset 0, then the optional normal, tangent and
 * texture-coordinate streams at offsets from mesh_data::vertex_streams. Indices follow at a
 * 4-byte-aligned offset, as 16-bit or 32-bit. At a 16-byte-aligned offset come the meshlet
 * descriptors, then their bounds, then the meshlet vertex list, and finally the packed meshlet
 * triangle bytes. build_meshlets clusters the index list with meshoptimizer. bake_mesh_data works
 * out every offset in 64 bits, rejects a total above 32 bits, and only then allocates and copies.
 */
#include "mesh_data.hpp"

#include <meshoptimizer.h>

#include <cstring>
#include <string>

#include "assets/gltf_optimize.hpp"
#include "shaders/mesh_data.h"

namespace {

// Rounds up to a multiple of alignment, which must be non-zero. For example, align_up(13, 4) = 16
// and align_up(16, 4) = 16.
uint64_t align_up(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

struct Meshlets {
  std::vector<meshopt_Meshlet> descriptors;
  std::vector<meshopt_Bounds> bounds;
  std::vector<uint32_t> vertices;
  std::vector<uint8_t> triangles;  // 3 bytes per triangle, each meshlet padded to 4 bytes
};

Meshlets build_meshlets(const MeshPrimitive& primitive) {
  Meshlets out;
  const std::vector<uint32_t>& indices = primitive.indices;
  // With no indices no meshlets are built, which also keeps the .back() call below from running on
  // an empty descriptor list.
  if (indices.empty()) return out;
  const float* positions = primitive.positions.front().data();
  const size_t vertex_count = primitive.positions.size();

  // meshoptimizer writes into caller-sized arrays, so each array is first sized for the worst-case
  // meshlet count, then trimmed once the real count is known.
  const size_t bound = meshopt_buildMeshletsBound(indices.size(), MESHLET_MAX_VERTICES, MESHLET_MAX_TRIANGLES);
  out.descriptors.resize(bound);
  out.vertices.resize(bound * MESHLET_MAX_VERTICES);
  out.triangles.resize(bound * MESHLET_MAX_TRIANGLES * 3);
  const size_t count = meshopt_buildMeshlets(out.descriptors.data(), out.vertices.data(), out.triangles.data(),
                                             indices.data(), indices.size(), positions, vertex_count, 12,
                                             MESHLET_MAX_VERTICES, MESHLET_MAX_TRIANGLES, 0.0f);
  // The last meshlet ends both packed arrays, so its offset plus its length is the used size. Its
  // triangle bytes are rounded up to 4: 5 triangles give 15 bytes, and (15 + 3) & ~3 = 16.
  out.descriptors.resize(count);
  const meshopt_Meshlet& last = out.descriptors.back();
  out.vertices.resize(last.vertex_offset + last.vertex_count);
  out.triangles.resize(last.triangle_offset + ((last.triangle_count * 3 + 3) & ~3u));

  out.bounds.reserve(count);
  for (const meshopt_Meshlet& m : out.descriptors) {
    out.bounds.push_back(meshopt_computeMeshletBounds(&out.vertices[m.vertex_offset], &out.triangles[m.triangle_offset],
                                                      m.triangle_count, positions, vertex_count, 12));
  }
  return out;
}

void put(std::vector<uint8_t>& data, uint64_t offset, const void* bytes, size_t size) {
  // Skips the copy for empty sources, so the data pointer of an empty vector is never handed to
  // memcpy.
  if (size > 0) std::memcpy(data.data() + offset, bytes, size);
}

}  // namespace

Result<BakedMesh> bake_mesh_data(const MeshPrimitive& primitive) {
  const size_t vertex_count = primitive.positions.size();
  const std::vector<uint32_t>& indices = primitive.indices;
  // The check runs before any attribute or index is read.
  if (Result<void> checked = check_mesh_primitive(primitive); !checked.ok()) return checked.error();

  uint32_t flags = 0;
  if (primitive.normals) flags |= MESH_HAS_NORMALS;
  if (primitive.tangents) flags |= MESH_HAS_TANGENTS;
  if (primitive.tex_coords) flags |= MESH_HAS_TEX_COORDS;

  // Every index below 0xFFFF keeps clear of the primitive-restart value.
  const IndexFormat format = vertex_count <= 0xFFFF ? IndexFormat::U16 : IndexFormat::U32;
  const Meshlets meshlets = build_meshlets(primitive);
  const uint64_t meshlet_count = meshlets.descriptors.size();
  // Meshlet vertex indices are counted in groups of four; 130 entries give 33 groups.
  const uint64_t aux_count = (meshlets.vertices.size() + 3) / 4;

  // Sizes in 64 bits first; everything must then fit the u32 header fields.
  const uint64_t vertex_end = uint64_t{vertex_count} * mesh_data::vertex_stride(flags);
  const uint64_t index_offset = align_up(vertex_end, 4);
  const uint64_t meshlet_offset = align_up(index_offset + indices.size() * index_size(format), 16);
  // The meshlet area reserves 64 bytes per meshlet for descriptor and bounds together, plus 16
  // bytes per group of four vertex indices. For example, 10 meshlets and 33 groups take 4 * (160 +
  // 132) = 1168 bytes.
  const uint64_t triangle_offset = meshlet_offset + 4 * (meshlet_count * 16 + aux_count * 4);
  const uint64_t total = triangle_offset + meshlets.triangles.size();
  // Checked before the buffer is allocated and before any u32 cast below.
  if (total > 0xFFFFFFFFull) return Error("mesh data of " + std::to_string(total) + " bytes does not fit 32-bit offsets");

  const mesh_data::VertexStreams streams = mesh_data::vertex_streams(static_cast<uint32_t>(vertex_count), flags);
  BakedMesh baked{};
  // Zero fill keeps alignment gaps and the unused tail of the last vertex group deterministic.
  baked.data.assign(total, 0);
  std::vector<uint8_t>& data = baked.data;
  put(data, 0, primitive.positions.data(), vertex_count * 12);
  if (primitive.normals) put(data, streams.normals, primitive.normals->data(), vertex_count * 12);
  if (primitive.tangents) put(data, streams.tangents, primitive.tangents->data(), vertex_count * 16);
  if (primitive.tex_coords) put(data, streams.tex_coords, primitive.tex_coords->data(), vertex_count * 8);

  if (format == IndexFormat::U16) {
    // Narrowing keeps every value because this branch is taken only when vertex_count is at most
    // 0xFFFF, and indices are expected to address the primitive's own vertices.
    std::vector<uint16_t> narrow(indices.begin(), indices.end());
    put(data, index_offset, narrow.data(), narrow.size() * 2);
  } else {
    put(data, index_offset, indices.data(), indices.size() * 4);
  }

  // All descriptors are written first, then all bounds, then the vertex list, in one run from
  // meshlet_offset.
  uint64_t at = meshlet_offset;
  for (const meshopt_Meshlet& m : meshlets.descriptors) {
    const mesh_data::MeshletDescriptor descriptor{m.vertex_offset, m.triangle_offset, m.vertex_count, m.triangle_count};
    put(data, at, &descriptor, sizeof descriptor);
    at += sizeof descriptor;
  }
  for (const meshopt_Bounds& b : meshlets.bounds) {
    const mesh_data::MeshletBounds bounds{{b.center[0], b.center[1], b.center[2]},
                                          b.radius,
                                          {b.cone_apex[0], b.cone_apex[1], b.cone_apex[2]},
                                          {b.cone_axis[0], b.cone_axis[1], b.cone_axis[2]},
                                          b.cone_cutoff,
                                          0};
    put(data, at, &bounds, sizeof bounds);
    at += sizeof bounds;
  }
  put(data, at, meshlets.vertices.data(), meshlets.vertices.size() * 4);
  // The triangle bytes go at the precomputed triangle_offset, not at `at`, so the zero padding
  // after the vertex list is kept.
  put(data, triangle_offset, meshlets.triangles.data(), meshlets.triangles.size());

  MeshHeader& header = baked.header;
  header.flags = flags;
  header.vertex_count = static_cast<uint32_t>(vertex_count);
  header.index_count = static_cast<uint32_t>(indices.size());
  header.index_format = static_cast<uint32_t>(format);
  header.index_offset = static_cast<uint32_t>(index_offset);
  header.meshlet_count = static_cast<uint32_t>(meshlet_count);
  header.meshlet_aux_count = static_cast<uint32_t>(aux_count);
  header.meshlet_offset = static_cast<uint32_t>(meshlet_offset);
  header.unpacked_size = static_cast<uint32_t>(total);
  return baked;
}
