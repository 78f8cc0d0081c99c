/*
 * Tests `check_mesh_contents`, which checks that every index and every meshlet in unpacked mesh
 * data stays inside the primitive's vertices and inside the data's own regions. `mesh_fixture`
 * builds a small sound buffer, and each test damages one field by writing at offsets from the
 * MeshFixture helpers. The tests then read the returned error, whose outer message is fixed and
 * whose cause names the fault.
 */
#include "model/mesh_checks.hpp"

#include "mesh_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Unpacked mesh data of 4 vertices (positions only), `index_count` indices
// cycling through them, and one meshlet of those 4 vertices and 2 triangles.
struct MeshFixture {
  std::vector<uint8_t> data;
  MeshHeader header{};
  // The vertex and index counts are passed to the check apart from the header, so tests can change
  // them without touching the data.
  uint32_t vertex_count = 4;
  uint32_t index_count = 0;

  void put(uint64_t offset, const void* bytes, size_t size) { std::memcpy(data.data() + offset, bytes, size); }
  template <class T>
  void put_value(uint64_t offset, T value) {
    put(offset, &value, sizeof value);
  }
  uint64_t index_at(uint32_t i) const {
    // Index i lies at index_offset plus i times the width of the header's format, computed in 64
    // bits.
    return header.index_offset + uint64_t{i} * index_size(index_format_from_u32(header.index_format));
  }
  void set_index(uint32_t i, uint32_t value) {
    // Format number 2 writes 32 bits, 0 writes 8 bits and anything else writes 16 bits; the value
    // is truncated to that width.
    if (header.index_format == 2) {
      put_value<uint32_t>(index_at(i), value);
    } else if (header.index_format == 0) {
      put_value<uint8_t>(index_at(i), static_cast<uint8_t>(value));
    } else {
      put_value<uint16_t>(index_at(i), static_cast<uint16_t>(value));
    }
  }
  // Descriptor words are 4 bytes each from meshlet_offset; the references start 64 bytes in and
  // the triangle bytes 16 bytes after them, past four 32-bit references.
  uint64_t descriptor_word(uint32_t k) const { return header.meshlet_offset + 4 * k; }
  uint64_t references() const { return header.meshlet_offset + 64; }
  uint64_t triangles() const { return references() + 16; }
};

MeshFixture mesh_fixture(IndexFormat format, uint32_t index_count) {
  MeshFixture f;
  f.index_count = index_count;
  const uint64_t width = index_size(format);
  f.header.index_format = static_cast<uint32_t>(format);
  f.header.index_offset = 48;
  // Indices start at byte 48, and the meshlets start at their end rounded up to 16: for example,
  // 99 16-bit indices end at 246, giving 256.
  f.header.meshlet_offset = static_cast<uint32_t>((48 + index_count * width + 15) / 16 * 16);
  f.header.meshlet_count = 1;
  f.header.meshlet_aux_count = 1;
  // Behind the indices come 64 descriptor bytes, 16 reference bytes and 8 triangle bytes, and
  // unpacked_size matches the vector's size.
  f.data.assign(f.header.meshlet_offset + 64 + 16 + 8, 0);
  f.header.unpacked_size = static_cast<uint32_t>(f.data.size());
  // The indices cycle 0, 1, 2, 3, so each one names one of the 4 vertices.
  for (uint32_t i = 0; i < index_count; ++i) f.set_index(i, i % 4);
  // As the error texts below show, the words are the first reference, the first triangle byte, the
  // vertex count and the triangle count.
  const uint32_t descriptor[MESHLET_DESCRIPTOR_WORDS] = {0, 0, 4, 2};
  f.put(f.header.meshlet_offset, descriptor, sizeof descriptor);
  // The four references name the four vertices in reverse order.
  const uint32_t references[4] = {3, 2, 1, 0};
  f.put(f.references(), references, sizeof references);
  // Two triangles, 0 1 2 and 2 1 3, use 6 corners, each below the meshlet's 4 vertices; the last 2
  // bytes fill the 8-byte region.
  const uint8_t corners[8] = {0, 1, 2, 2, 1, 3, 0, 0};
  f.put(f.triangles(), corners, sizeof corners);
  return f;
}

Result<void> check(const MeshFixture& f) {
  // Every check uses the same resource name, which comes back in the outer error message.
  return check_mesh_contents("ship.glb:[Mesh 1/1, Prim 1/1]", f.data, f.header, f.vertex_count, f.index_count);
}

}  // namespace

TEST(MeshContents, SoundDataOfEitherIndexWidthIsAccepted) {
  for (IndexFormat format : {IndexFormat::U8, IndexFormat::U16, IndexFormat::U32}) {
    for (uint32_t count : {0u, 3u, 96u, 99u}) {
      MeshFixture f = mesh_fixture(format, count);
      // The last index is set to 3, the highest vertex there is.
      if (count > 0) f.set_index(count - 1, 3);  // the last vertex is still a vertex
      EXPECT_TRUE(check(f).ok()) << count << " indices of format " << int(format);
    }
  }
  // With no meshlets, no vertices and no indices, the check still passes.
  MeshFixture empty = mesh_fixture(IndexFormat::U16, 0);
  empty.header.meshlet_count = 0;
  empty.vertex_count = 0;
  EXPECT_TRUE(check(empty).ok());
}

TEST(MeshContents, AnIndexPastTheVerticesIsRefusedWhereverItLies) {
  struct Case {
    IndexFormat format;
    uint32_t index_count;
    uint32_t position;
    uint32_t value;
    const char* cause;
  };
  // 99 indices: positions 0 and 40 go through the vector steps, 98 through the tail.
  const Case cases[] = {
      {IndexFormat::U32, 99, 40, 0x40000000u, "index 40 names vertex 1073741824, but the primitive has 4 vertices"},
      {IndexFormat::U32, 99, 98, 0xFFFFFFFFu, "index 98 names vertex 4294967295"},
      {IndexFormat::U32, 99, 0, 0x80000003u, "index 0 names vertex 2147483651"},
      {IndexFormat::U32, 3, 2, 4, "index 2 names vertex 4,"},
      {IndexFormat::U16, 99, 40, 4, "index 40 names vertex 4,"},
      {IndexFormat::U16, 99, 98, 0xFFFF, "index 98 names vertex 65535"},
      {IndexFormat::U16, 99, 0, 0x8003, "index 0 names vertex 32771"},
      {IndexFormat::U16, 3, 1, 5, "index 1 names vertex 5,"},
      {IndexFormat::U8, 99, 40, 4, "index 40 names vertex 4,"},
      {IndexFormat::U8, 99, 98, 0xFF, "index 98 names vertex 255"},
      {IndexFormat::U8, 99, 0, 0x83, "index 0 names vertex 131"},
      {IndexFormat::U8, 3, 1, 5, "index 1 names vertex 5,"},
  };
  // Every fault gives the same outer message, and the cause quotes the index position, the value
  // read unsigned (0x80000003 shows as 2147483651) and the vertex count.
  for (const Case& c : cases) {
    MeshFixture f = mesh_fixture(c.format, c.index_count);
    f.set_index(c.position, c.value);
    const Result<void> checked = check(f);
    ASSERT_FALSE(checked.ok()) << c.cause;
    EXPECT_EQ(checked.error().message,
              "Resource ship.glb:[Mesh 1/1, Prim 1/1] is damaged: its mesh data reaches outside the primitive");
    ASSERT_TRUE(checked.error().cause);
    EXPECT_NE(checked.error().cause->message.find(c.cause), std::string::npos) << checked.error().cause->message;
  }
  // With zero vertices no index can be in range, so 96 indices of 0 to 3 are refused.
  for (IndexFormat format : {IndexFormat::U8, IndexFormat::U16, IndexFormat::U32}) {
    MeshFixture no_vertices = mesh_fixture(format, 96);
    no_vertices.header.meshlet_count = 0;
    no_vertices.vertex_count = 0;
    EXPECT_FALSE(check(no_vertices).ok()) << "no vertex for any index, format " << int(format);
  }
}

TEST(MeshContents, AMeshletOutsideItsDataIsRefused) {
  struct Case {
    const char* cause;
    std::function<void(MeshFixture&)> damage;
  };
  // With 4 references, a start of 0x3FFFFFFF reaches 1073741827 without wrapping, and a start of 1
  // reaches 5; 2 triangles take 6 bytes, so a start of 3 reaches 9. The limits are 64 vertices and
  // 124 triangles a meshlet.
  const Case cases[] = {
      {"meshlet 0 takes the vertex references 1073741823 to 1073741827, past the 4 references",
       [](MeshFixture& f) { f.put_value<uint32_t>(f.descriptor_word(0), 0x3FFFFFFFu); }},
      {"meshlet 0 takes the vertex references 1 to 5", [](MeshFixture& f) { f.put_value<uint32_t>(f.descriptor_word(0), 1); }},
      {"meshlet 0 takes the triangle bytes 3 to 9, past the 8 bytes",
       [](MeshFixture& f) { f.put_value<uint32_t>(f.descriptor_word(1), 3); }},
      {"meshlet 0 takes the triangle bytes 4294967295 to",
       [](MeshFixture& f) { f.put_value<uint32_t>(f.descriptor_word(1), 0xFFFFFFFFu); }},
      {"meshlet 0 has 65 vertices and 2 triangles; a meshlet has at most 64 and 124",
       [](MeshFixture& f) { f.put_value<uint32_t>(f.descriptor_word(2), 65); }},
      {"meshlet 0 has 4 vertices and 125 triangles", [](MeshFixture& f) { f.put_value<uint32_t>(f.descriptor_word(3), 125); }},
      {"meshlet 0 names vertex 4, but the primitive has 4 vertices",
       [](MeshFixture& f) { f.put_value<uint32_t>(f.references() + 12, 4); }},
      {"meshlet 0 names vertex 3221225472", [](MeshFixture& f) { f.put_value<uint32_t>(f.references(), 0xC0000000u); }},
      {"a triangle of meshlet 0 names its vertex 4, but it has 4 vertices",
       [](MeshFixture& f) { f.put_value<uint8_t>(f.triangles() + 5, 4); }},
      // Fewer vertices: the corner naming vertex 3 now lies past them.
      {"a triangle of meshlet 0 names its vertex 3, but it has 3 vertices",
       [](MeshFixture& f) { f.put_value<uint32_t>(f.descriptor_word(2), 3); }},
      {"meshlet 1 takes the vertex references", [](MeshFixture& f) {
         // A second meshlet read where the bounds begin: its words are zero but for the vertex count.
         f.header.meshlet_count = 2;
         // The 64 zero bytes are inserted right after the descriptor area, where the references
         // began, and give the second meshlet words to read; of those words, only word 6 is then
         // set non-zero.
         f.data.insert(f.data.begin() + f.header.meshlet_offset + 64, 64, 0);
         // Keeping unpacked_size equal to the grown vector leaves the second meshlet's words as
         // the only fault.
         f.header.unpacked_size = static_cast<uint32_t>(f.data.size());
         f.put_value<uint32_t>(f.descriptor_word(6), 5);
       }},
  };
  for (const Case& c : cases) {
    // Each damage starts from a sound fixture of 6 16-bit indices, so the cause found is the
    // single fault written.
    MeshFixture f = mesh_fixture(IndexFormat::U16, 6);
    c.damage(f);
    const Result<void> checked = check(f);
    ASSERT_FALSE(checked.ok()) << c.cause;
    ASSERT_TRUE(checked.error().cause);
    EXPECT_NE(checked.error().cause->message.find(c.cause), std::string::npos) << checked.error().cause->message;
  }
}
