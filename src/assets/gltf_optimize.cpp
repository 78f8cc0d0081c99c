/*
 * Checks mesh primitives for consistent lengths and in-range indices, and rebuilds them for
 * drawing with meshoptimizer. optimize_mesh first merges vertices whose position and present
 * attributes are equal byte for byte. It then reorders triangles for the vertex cache and then for
 * overdraw, and finally renumbers vertices in the order the index list first uses them. Every
 * present optional list goes through the same tables as the positions, so the attributes stay
 * aligned. optimize_mesh and unique_vertex_count treat a failed check_mesh_primitive as fatal, so
 * callers check first.
 */
#include "assets/gltf_optimize.hpp"

#include <meshoptimizer.h>

#include <string>

#include "common/fatal.hpp"

namespace {

template <class T>
bool same_length(const std::optional<std::vector<T>>& list, size_t count) {
  // An absent list always matches; a present one needs exactly count elements.
  return !list || list->size() == count;
}

template <class T>
void add_stream(std::vector<meshopt_Stream>& streams, const std::optional<std::vector<T>>& list) {
  // The stride equals the element size because each list is tightly packed.
  if (list) streams.push_back({list->data(), sizeof(T), sizeof(T)});
}

template <class T>
std::vector<T> remap_list(const std::vector<T>& source, const std::vector<unsigned int>& remap, size_t new_count) {
  // Slots that no source vertex maps to keep the zero-filled default.
  std::vector<T> out(new_count, T{});
  meshopt_remapVertexBuffer(out.data(), source.data(), source.size(), sizeof(T), remap.data());
  return out;
}

template <class T>
std::optional<std::vector<T>> remap_optional(const std::optional<std::vector<T>>& source,
                                             const std::vector<unsigned int>& remap, size_t new_count) {
  if (!source) return std::nullopt;
  return remap_list(*source, remap, new_count);
}

// positions, then each present optional list: the streams whose bytes decide
// which vertices are the same.
std::vector<meshopt_Stream> vertex_streams(const MeshPrimitive& in) {
  std::vector<meshopt_Stream> streams;
  streams.push_back({in.positions.data(), sizeof(in.positions[0]), sizeof(in.positions[0])});
  add_stream(streams, in.normals);
  add_stream(streams, in.tangents);
  add_stream(streams, in.tex_coords);
  return streams;
}

void remap_all(MeshPrimitive& out, const MeshPrimitive& in, const std::vector<unsigned int>& remap, size_t count) {
  out.positions = remap_list(in.positions, remap, count);
  out.normals = remap_optional(in.normals, remap, count);
  out.tangents = remap_optional(in.tangents, remap, count);
  out.tex_coords = remap_optional(in.tex_coords, remap, count);
}

}  // namespace

Result<void> check_mesh_primitive(const MeshPrimitive& primitive) {
  size_t count = primitive.positions.size();
  // ~0u marks an unused vertex inside the optimiser.
  if (count >= 0xFFFFFFFFu) return Error("too many vertices");
  if (!same_length(primitive.normals, count) || !same_length(primitive.tangents, count) ||
      !same_length(primitive.tex_coords, count))
    return Error("an attribute does not have one element per position (" + std::to_string(count) + ")");
  // Example: 7 indices are refused; 6 make two triangles.
  if (primitive.indices.size() % 3 != 0)
    return Error("the index count " + std::to_string(primitive.indices.size()) + " is not a multiple of 3");
  for (uint32_t index : primitive.indices)
    if (index >= count)
      return Error("index " + std::to_string(index) + " is not below the vertex count " + std::to_string(count));
  return {};
}

MeshPrimitive optimize_mesh(const MeshPrimitive& in) {
  if (auto checked = check_mesh_primitive(in); !checked.ok()) fatal("optimize_mesh: " + checked.error().message);

  MeshPrimitive out;
  out.material = in.material;
  if (in.indices.empty()) {
    // No vertex is referenced, so none survives; present lists stay present.
    if (in.normals) out.normals.emplace();
    if (in.tangents) out.tangents.emplace();
    if (in.tex_coords) out.tex_coords.emplace();
    return out;
  }

  size_t vertex_count = in.positions.size();
  size_t index_count = in.indices.size();
  const std::vector<meshopt_Stream> streams = vertex_streams(in);
  std::vector<unsigned int> remap(vertex_count);
  // Corners that are equal in every stream share one new index. `unique` counts the distinct
  // referenced vertices, at most vertex_count; vertices that no index reaches get no slot.
  size_t unique = meshopt_generateVertexRemapMulti(remap.data(), in.indices.data(), index_count, vertex_count,
                                                   streams.data(), streams.size());
  MeshPrimitive merged;
  remap_all(merged, in, remap, unique);
  std::vector<unsigned int> indices(index_count);
  meshopt_remapIndexBuffer(indices.data(), in.indices.data(), index_count, remap.data());

  std::vector<unsigned int> cache_order(index_count);
  // Reorders triangles for post-transform cache reuse; the overdraw pass starts from this order.
  meshopt_optimizeVertexCache(cache_order.data(), indices.data(), index_count, unique);
  std::vector<unsigned int> overdraw_order(index_count);
  // The threshold 1.05 lets the overdraw pass worsen cache efficiency by up to 5 percent.
  // positions[0] exists because the indices are non-empty.
  meshopt_optimizeOverdraw(overdraw_order.data(), cache_order.data(), index_count, merged.positions[0].data(), unique,
                           sizeof(merged.positions[0]), 1.05f);

  std::vector<unsigned int> fetch_remap(unique);
  // Numbers vertices by their first use in the final index list for fetch locality. remap_all then
  // moves every list through this table.
  meshopt_optimizeVertexFetchRemap(fetch_remap.data(), overdraw_order.data(), index_count, unique);
  remap_all(out, merged, fetch_remap, unique);
  out.indices.resize(index_count);
  // The indices go through the same table, so triangles still name the moved vertices.
  meshopt_remapIndexBuffer(out.indices.data(), overdraw_order.data(), index_count, fetch_remap.data());
  return out;
}

// Counts distinct referenced vertices with the same streams optimize_mesh uses, so the result
// equals the vertex count optimize_mesh produces; it is 0 when there are no indices.
size_t unique_vertex_count(const MeshPrimitive& in) {
  if (auto checked = check_mesh_primitive(in); !checked.ok()) fatal("unique_vertex_count: " + checked.error().message);
  if (in.indices.empty()) return 0;
  const std::vector<meshopt_Stream> streams = vertex_streams(in);
  std::vector<unsigned int> remap(in.positions.size());
  return meshopt_generateVertexRemapMulti(remap.data(), in.indices.data(), in.indices.size(), in.positions.size(),
                                          streams.data(), streams.size());
}
