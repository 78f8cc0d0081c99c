/*
 * Checks a primitive's unpacked mesh data against its vertex count. The indices are checked first.
 * Then, when the header lists meshlets, each meshlet's descriptor, vertex references and triangle
 * corners are checked. A vector scan (any_at_least) decides whether any value is out of range, and
 * only after a hit does a scalar scan (first_at_least) find the first one for the message.
 * check_mesh_contents wraps that first fault under a message naming the resource key.
 */
#include "model/mesh_checks.hpp"

#include "mesh_data.h"

#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace {

// These are 16-byte vector types. A scalar added to one is broadcast to every lane, and a
// comparison yields a lane of all ones where true and zero where false.
typedef int32_t Int32x4 __attribute__((vector_size(16)));
typedef int16_t Int16x8 __attribute__((vector_size(16)));
typedef int8_t Int8x16 __attribute__((vector_size(16)));

// Maps each unsigned index width to the signed vector type whose lanes have that width.
template <class U>
struct Lanes;
template <>
struct Lanes<uint32_t> {
  using Vector = Int32x4;
};
template <>
struct Lanes<uint16_t> {
  using Vector = Int16x8;
};
template <>
struct Lanes<uint8_t> {
  using Vector = Int8x16;
};

// memcpy lets the read start at any address without breaking aliasing rules.
template <class U>
U load_value(const uint8_t* bytes, size_t i) {
  U value;
  std::memcpy(&value, bytes + i * sizeof(U), sizeof(U));
  return value;
}

// Whether any of the `count` values of type U at `bytes` is `limit` or more.
// Runs at memory speed: SSE2 has no unsigned comparison, so each value has
// its top bit flipped and is compared as signed against limit - 1, flipped
// alike; four vectors per step keep the loads in flight.
template <class U>
bool any_at_least(const uint8_t* bytes, size_t count, uint64_t limit) {
  // No value of U can reach a limit above U's range, for example any u16 against 70000 vertices.
  if (limit > std::numeric_limits<U>::max()) return false;
  // With no vertices, every index is out of range.
  if (limit == 0) return count > 0;
  using Vector = typename Lanes<U>::Vector;
  using Signed = std::make_signed_t<U>;
  constexpr size_t kLanes = 16 / sizeof(U);
  constexpr U kTop = U(1) << (8 * sizeof(U) - 1);
  const Vector top = Vector{} + static_cast<Signed>(kTop);
  // limit is at least 1 here, so limit - 1 fits U. For u8 and limit 10, 9 ^ 0x80 is 0x89, or -119
  // as signed. The value 12 flips to -116, which is greater, so it is a hit; the value 5 flips to
  // -123, which is not.
  const Vector highest_allowed = Vector{} + static_cast<Signed>(static_cast<U>(limit - 1) ^ kTop);
  // There is one accumulator per vector of a step, so the four ORs of a step do not wait on each
  // other.
  Vector hits[4] = {};
  size_t i = 0;
  // Only whole steps of 4 * kLanes values run here; a shorter count, and whatever remains, goes to
  // the scalar loop.
  for (; i + 4 * kLanes <= count; i += 4 * kLanes) {
    for (size_t k = 0; k < 4; ++k) {
      Vector values;
      std::memcpy(&values, bytes + (i + k * kLanes) * sizeof(U), sizeof values);
      hits[k] |= (values ^ top) > highest_allowed;
    }
  }
  const Vector hit = hits[0] | hits[1] | hits[2] | hits[3];
  bool any = false;
  // Any nonzero lane means some value was at or past the limit.
  for (size_t lane = 0; lane < kLanes; ++lane) any |= hit[lane] != 0;
  // Compares the values past the last whole step one by one.
  for (; i < count; ++i) any |= load_value<U>(bytes, i) >= limit;
  return any;
}

// The slow path once a fault is known: its position.
template <class U>
size_t first_at_least(const uint8_t* bytes, size_t count, uint64_t limit) {
  // Returns count if no value reaches limit; the callers call it only after any_at_least found a
  // hit.
  size_t i = 0;
  while (i < count && load_value<U>(bytes, i) < limit) ++i;
  return i;
}

template <class U>
Result<void> check_indices_of(const uint8_t* indices, uint32_t index_count, uint32_t vertex_count) {
  if (!any_at_least<U>(indices, index_count, vertex_count)) return {};
  const size_t at = first_at_least<U>(indices, index_count, vertex_count);
  return Error("index " + std::to_string(at) + " names vertex " + std::to_string(load_value<U>(indices, at)) +
               ", but the primitive has " + std::to_string(vertex_count) + " vertices");
}

Result<void> check_indices(const uint8_t* indices, IndexFormat format, uint32_t index_count, uint32_t vertex_count) {
  switch (format) {
    case IndexFormat::U8: return check_indices_of<uint8_t>(indices, index_count, vertex_count);
    case IndexFormat::U16: return check_indices_of<uint16_t>(indices, index_count, vertex_count);
    case IndexFormat::U32: return check_indices_of<uint32_t>(indices, index_count, vertex_count);
  }
  return {};
}

// The data is laid out as follows: MESHLET_DESCRIPTOR_WORDS words per meshlet, then
// MESHLET_BOUNDS_WORDS more words per meshlet, then 4 * meshlet_aux_count u32 vertex references,
// then triangle bytes up to the end of `data`. A descriptor's first four words are the vertex
// offset, triangle offset, vertex count and triangle count.
Result<void> check_meshlets(std::span<const uint8_t> data, const MeshHeader& header, uint32_t vertex_count) {
  const uint64_t count = header.meshlet_count;
  const uint64_t reference_count = 4ull * header.meshlet_aux_count;
  const uint8_t* descriptors = data.data();
  const uint8_t* references = descriptors + 4 * (MESHLET_DESCRIPTOR_WORDS + MESHLET_BOUNDS_WORDS) * count;
  const uint8_t* triangles = references + 4 * reference_count;
  // Everything after the references counts as triangle data. check_mesh_resource has already kept
  // the earlier parts inside the span.
  const uint64_t triangle_bytes = static_cast<uint64_t>(data.data() + data.size() - triangles);
  for (uint64_t m = 0; m < count; ++m) {
    // Named only for an error: the loop runs over every meshlet of every load.
    const auto meshlet = [m] { return "meshlet " + std::to_string(m); };
    const auto word = [&](size_t k) { return load_value<uint32_t>(descriptors, MESHLET_DESCRIPTOR_WORDS * m + k); };
    const uint32_t vertex_offset = word(0), triangle_offset = word(1), vertices = word(2), triangle_count = word(3);
    if (vertices > MESHLET_MAX_VERTICES || triangle_count > MESHLET_MAX_TRIANGLES) {
      return Error(meshlet() + " has " + std::to_string(vertices) + " vertices and " + std::to_string(triangle_count) +
                   " triangles; a meshlet has at most " + std::to_string(MESHLET_MAX_VERTICES) + " and " +
                   std::to_string(MESHLET_MAX_TRIANGLES));
    }
    // The sum is taken in 64 bits so that offset plus count cannot wrap.
    if (uint64_t{vertex_offset} + vertices > reference_count) {
      return Error(meshlet() + " takes the vertex references " + std::to_string(vertex_offset) + " to " +
                   std::to_string(uint64_t{vertex_offset} + vertices) + ", past the " + std::to_string(reference_count) +
                   " references of the mesh data");
    }
    const uint64_t corner_count = 3ull * triangle_count;
    // A triangle takes one byte per corner, so 124 triangles take 372 bytes; the sum is 64-bit
    // through corner_count.
    if (triangle_offset + corner_count > triangle_bytes) {
      return Error(meshlet() + " takes the triangle bytes " + std::to_string(triangle_offset) + " to " +
                   std::to_string(triangle_offset + corner_count) + ", past the " + std::to_string(triangle_bytes) +
                   " bytes of triangle data");
    }
    const uint8_t* own_references = references + 4ull * vertex_offset;
    if (any_at_least<uint32_t>(own_references, vertices, vertex_count)) {
      const uint32_t vertex = load_value<uint32_t>(own_references, first_at_least<uint32_t>(own_references, vertices,
                                                                                          vertex_count));
      return Error(meshlet() + " names vertex " + std::to_string(vertex) + ", but the primitive has " + std::to_string(vertex_count) +
                   " vertices");
    }
    const uint8_t* corners = triangles + triangle_offset;
    uint8_t highest = 0;
    // Only the largest corner matters, so one pass finds it instead of testing each corner against
    // vertices.
    for (uint64_t k = 0; k < corner_count; ++k) highest = corners[k] > highest ? corners[k] : highest;
    // A meshlet with no triangles passes, even when it has no vertices.
    if (corner_count > 0 && highest >= vertices) {
      return Error("a triangle of " + meshlet() + " names its vertex " + std::to_string(highest) + ", but it has " +
                   std::to_string(vertices) + " vertices");
    }
  }
  return {};
}

}  // namespace

Result<void> check_mesh_contents(std::string_view key, std::span<const uint8_t> unpacked, const MeshHeader& header,
                                 uint32_t vertex_count, uint32_t index_count) {
  const auto damaged = [&](Error cause) {
    return Error("Resource " + std::string(key) + " is damaged: its mesh data reaches outside the primitive",
                 std::move(cause));
  };
  const IndexFormat format = index_format_from_u32(header.index_format);
  if (auto indices = check_indices(unpacked.data() + header.index_offset, format, index_count, vertex_count);
      !indices) {
    return damaged(std::move(indices).error());
  }
  if (header.meshlet_count > 0) {
    // The subspan starts at meshlet_offset, so the triangle bytes run to the end of the unpacked
    // data.
    if (auto meshlets = check_meshlets(unpacked.subspan(header.meshlet_offset), header, vertex_count); !meshlets) {
      return damaged(std::move(meshlets).error());
    }
  }
  return {};
}
