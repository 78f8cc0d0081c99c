/*
 * Tests how glTF mesh primitives are converted and then reduced by optimize_mesh: duplicate
 * vertices merge only when every attribute matches, unreferenced vertices are dropped, attributes
 * stay with their vertex, normalised integers and tangent w are converted, sparse data is applied
 * and out-of-range input is reported. Import tests build a Document, write it through convert()
 * and inspect the single resulting MeshPrimitive. Triangles are compared as multisets of corner
 * positions, so any vertex numbering or triangle order the optimiser picks still matches. The
 * optimize_mesh tests call it directly, including a death test for input it will not take.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <set>

#include "assets/gltf_model.hpp"
#include "assets/gltf_optimize.hpp"
#include "gltf_fixture.hpp"

using namespace gltf_fixture;

namespace {

using Vec3 = std::array<float, 3>;

// The triangles of a primitive as sets of corner positions, independent of
// vertex and index order.
std::multiset<std::multiset<Vec3>> triangles(const MeshPrimitive& p) {
  std::multiset<std::multiset<Vec3>> out;
  // Stops at the last whole triangle; one or two trailing indices are ignored.
  for (size_t i = 0; i + 2 < p.indices.size(); i += 3)
    out.insert({p.positions[p.indices[i]], p.positions[p.indices[i + 1]], p.positions[p.indices[i + 2]]});
  return out;
}

// .at() throws when no mesh or primitive exists, which gtest reports as a failure after the count
// expectations above.
MeshPrimitive only_primitive(const ImportedModel& model) {
  EXPECT_EQ(model.meshes.size(), 1u);
  EXPECT_EQ(model.meshes.at(0).size(), 1u);
  return model.meshes.at(0).at(0);
}

Result<ImportedModel> convert(const Document& document, Storage storage = Storage::ExternalBin) {
  return convert_and_count(document.write(test_folder(), "model", storage));
}

// Six corners of two triangles; corners 3 and 4 repeat corners 0 and 2, leaving four distinct
// positions.
const std::vector<float> kQuadPositions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0};

}  // namespace

TEST(GltfMesh, AQuadWithDuplicatedCornersKeepsFourVerticesAndSixIndices) {
  Document d;
  int positions = d.add_floats(kQuadPositions, "VEC3", 3);
  int indices = d.add_accessor(std::vector<uint16_t>{0, 1, 2, 3, 4, 5}, kUnsignedShort, "SCALAR", 1);
  d.add_mesh({{"POSITION", positions}}, indices);

  // All three storage layouts must give the same mesh.
  for (Storage storage : {Storage::ExternalBin, Storage::DataUri, Storage::Glb}) {
    auto model = convert(d, storage);
    ASSERT_TRUE(model.ok()) << model.error().chain();
    MeshPrimitive p = only_primitive(*model);
    EXPECT_EQ(p.positions.size(), 4u);
    ASSERT_EQ(p.indices.size(), 6u);
    // Attributes missing from the input stay absent rather than becoming empty lists.
    EXPECT_FALSE(p.normals || p.tangents || p.tex_coords);
    MeshPrimitive original;
    for (size_t i = 0; i < 6; ++i) {
      original.positions.push_back({kQuadPositions[i * 3], kQuadPositions[i * 3 + 1], kQuadPositions[i * 3 + 2]});
      original.indices.push_back(static_cast<uint32_t>(i));
    }
    EXPECT_EQ(triangles(p), triangles(original));
  }
}

TEST(GltfMesh, VerticesMergeOnlyWhenEveryAttributeIsEqual) {
  // Vertices 0 and 3 share a position; which attribute differs decides whether they merge.
  struct Case {
    const char* differing;
    size_t vertices;
  };
  // Positions 0 and 3 are both the origin; with indices {0,1,2,3,1,2} and nothing else differing,
  // vertex 3 folds into vertex 0 and three vertices remain.
  for (Case c : {Case{"none", 3u}, Case{"NORMAL", 4u}, Case{"TANGENT", 4u}, Case{"TEXCOORD_0", 4u}}) {
    SCOPED_TRACE(c.differing);
    Document d;
    std::vector<float> normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    std::vector<float> tangents = {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1};
    std::vector<float> coords = {0, 0, 1, 0, 1, 1, 0, 0};
    std::string differing = c.differing;
    // Index 10 is the y of vertex 3's normal at 3 floats each, 13 the y of its tangent at 4 floats
    // each, and 6 the u of its texture coordinate at 2 floats each.
    if (differing == "NORMAL") normals[9 + 1] = 1;
    if (differing == "TANGENT") tangents[12 + 1] = 1;
    if (differing == "TEXCOORD_0") coords[6] = 0.5f;
    json attributes = {{"POSITION", d.add_floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0}, "VEC3", 3)},
                       {"NORMAL", d.add_floats(normals, "VEC3", 3)},
                       {"TANGENT", d.add_floats(tangents, "VEC4", 4)},
                       {"TEXCOORD_0", d.add_floats(coords, "VEC2", 2)}};
    d.add_mesh(attributes, d.add_accessor(std::vector<uint8_t>{0, 1, 2, 3, 1, 2}, kUnsignedByte, "SCALAR", 1));
    auto model = convert(d);
    ASSERT_TRUE(model.ok()) << model.error().chain();
    MeshPrimitive p = only_primitive(*model);
    EXPECT_EQ(p.positions.size(), c.vertices);
    ASSERT_TRUE(p.normals && p.tangents && p.tex_coords);
    EXPECT_EQ(p.normals->size(), c.vertices);
    EXPECT_EQ(p.tangents->size(), c.vertices);
    EXPECT_EQ(p.tex_coords->size(), c.vertices);
    EXPECT_EQ(p.indices.size(), 6u);
  }
}

TEST(GltfMesh, UnreferencedVerticesAreDroppedAndAttributesFollowTheirVertex) {
  Document d;
  // Vertex 1 is never referenced; each vertex's normal encodes its position's x.
  int positions = d.add_floats({0, 0, 0, 5, 5, 5, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
  int normals = d.add_floats({0, 0, 0, 5, 5, 5, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
  d.add_mesh({{"POSITION", positions}, {"NORMAL", normals}},
             d.add_accessor(std::vector<uint32_t>{0, 2, 3}, kUnsignedInt, "SCALAR", 1));
  auto model = convert(d);
  ASSERT_TRUE(model.ok()) << model.error().chain();
  MeshPrimitive p = only_primitive(*model);
  // Four input vertices with one never referenced leave three.
  ASSERT_EQ(p.positions.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NE(p.positions[i], (Vec3{5, 5, 5}));
    // Normals equal positions, so any attribute left behind during reordering shows as a mismatch.
    EXPECT_EQ(p.positions[i], (*p.normals)[i]);
  }
}

TEST(GltfMesh, NormalisedIntegerTextureCoordinatesAndTangentW) {
  struct Case {
    int component_type;
    std::vector<uint8_t> bytes;
  };
  // 3 and 257 are values where multiplying by the single-precision 1/255 or
  // 1/65535 and dividing by 255 or 65535 round differently.
  std::vector<uint16_t> shorts = {0, 65535, 65535, 0, 257, 65535};
  std::vector<uint8_t> short_bytes(reinterpret_cast<uint8_t*>(shorts.data()),
                                   reinterpret_cast<uint8_t*>(shorts.data()) + 12);
  // Both cases follow one pattern: vertex 0 gets (0,1), vertex 1 (1,0) and vertex 2 (small,1),
  // where small is 3 of 255 or 257 of 65535.
  for (const Case& c : {Case{kUnsignedByte, {0, 255, 255, 0, 3, 255}}, Case{kUnsignedShort, short_bytes}}) {
    SCOPED_TRACE(c.component_type);
    Document d;
    int positions = d.add_floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
    int coords = d.add_accessor({{"bufferView", d.add_view(c.bytes)},
                                 {"componentType", c.component_type},
                                 {"normalized", true},
                                 {"count", 3},
                                 {"type", "VEC2"}});
    // Only w's sign is kept: a stranger's -3 is -1, and a w of 0 is +1.
    int tangents = d.add_floats({1, 0, 0, -1, 0, 1, 0, -3, 0, 0, 1, 0}, "VEC4", 4);
    d.add_mesh({{"POSITION", positions}, {"TEXCOORD_0", coords}, {"TANGENT", tangents}},
               d.add_accessor(std::vector<uint8_t>{0, 1, 2}, kUnsignedByte, "SCALAR", 1));
    auto model = convert(d);
    ASSERT_TRUE(model.ok()) << model.error().chain();
    MeshPrimitive p = only_primitive(*model);
    ASSERT_TRUE(p.tex_coords && p.tangents);
    for (size_t i = 0; i < 3; ++i) {
      const Vec3& at = p.positions[i];
      // The expected u is a product with a fixed float bit pattern, compared exactly, so the
      // loader must match that rounding, not merely come close.
      const float scaled = c.component_type == kUnsignedByte ? 3.0f * std::bit_cast<float>(0x3B808081u)
                                                             : 257.0f * std::bit_cast<float>(0x37800080u);
      // Vertices are found by position because the optimiser may renumber them: x == 1 is vertex
      // 1, y == 1 is vertex 2, otherwise vertex 0.
      std::array<float, 2> expected = at[0] == 1 ? std::array<float, 2>{1.0f, 0.0f}
                                      : at[1] == 1 ? std::array<float, 2>{scaled, 1.0f}
                                                   : std::array<float, 2>{0.0f, 1.0f};
      EXPECT_EQ((*p.tex_coords)[i][0], expected[0]);
      EXPECT_EQ((*p.tex_coords)[i][1], expected[1]) << "255 and 65535 become exactly 1";
      using Vec4 = std::array<float, 4>;
      // Input w values of -1, -3 and 0 become -1, -1 and +1.
      const Vec4 tangent = at[0] == 1 ? Vec4{0, 1, 0, -1} : at[1] == 1 ? Vec4{0, 0, 1, 1} : Vec4{1, 0, 0, -1};
      EXPECT_EQ((*p.tangents)[i], tangent) << "w keeps its sign";
    }
  }
}

TEST(GltfMesh, PrimitivesWithoutIndicesOrPositionsBecomeEmptyButKeepTheirPlace) {
  Document d;
  int positions = d.add_floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
  int normals = d.add_floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3", 3);
  int indices = d.add_accessor(std::vector<uint8_t>{0, 1, 2}, kUnsignedByte, "SCALAR", 1);
  d.gltf["materials"] = json::array({json::object(), json::object(), json::object()});
  d.gltf["meshes"] = json::array({
      {{"primitives",
        json::array({{{"attributes", {{"POSITION", positions}, {"NORMAL", normals}}}, {"material", 2}},
                     {{"attributes", {{"NORMAL", normals}}}, {"indices", indices}, {"material", 1}},
                     {{"attributes", {{"POSITION", positions}}}, {"indices", indices}}})}},
      {{"primitives", json::array()}},
  });
  auto model = convert(d);
  ASSERT_TRUE(model.ok()) << model.error().chain();
  ASSERT_EQ(model->meshes.size(), 2u);
  ASSERT_EQ(model->meshes[0].size(), 3u);
  // A mesh with no primitives still takes its place, as an empty list.
  EXPECT_TRUE(model->meshes[1].empty());

  const MeshPrimitive& unindexed = model->meshes[0][0];
  EXPECT_TRUE(unindexed.positions.empty());
  EXPECT_TRUE(unindexed.indices.empty());
  // Emptied primitives keep their material index.
  EXPECT_EQ(unindexed.material, 2u);
  const MeshPrimitive& no_positions = model->meshes[0][1];
  EXPECT_TRUE(no_positions.positions.empty());
  EXPECT_TRUE(no_positions.indices.empty());
  EXPECT_EQ(no_positions.material, 1u);
  EXPECT_EQ(model->meshes[0][2].positions.size(), 3u);
  EXPECT_EQ(model->meshes[0][2].material, 0u) << "no material reads as material 0";
}

TEST(GltfMesh, AttributeWithoutDataIsAbsent) {
  Document d;
  int positions = d.add_floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
  // Accessors with neither a bufferView nor sparse data carry nothing, so these attributes are
  // dropped, unlike the sparse-only accessor in the next test.
  int bare = d.add_accessor({{"componentType", kFloat}, {"count", 3}, {"type", "VEC3"}});
  int bare_coords = d.add_accessor({{"componentType", kFloat}, {"count", 3}, {"type", "VEC2"}});
  d.add_mesh({{"POSITION", positions}, {"NORMAL", bare}, {"TEXCOORD_0", bare_coords}},
             d.add_accessor(std::vector<uint8_t>{0, 1, 2}, kUnsignedByte, "SCALAR", 1));
  auto model = convert(d);
  ASSERT_TRUE(model.ok()) << model.error().chain();
  MeshPrimitive p = only_primitive(*model);
  EXPECT_EQ(p.positions.size(), 3u);
  EXPECT_FALSE(p.normals);
  EXPECT_FALSE(p.tex_coords);
}

TEST(GltfMesh, SparsePositionsReplaceTheirElements) {
  Document d;
  // Elements 1 and 3 hold 9,9,9 and are replaced through sparse indices 1 and 3 by (1,0,0) and
  // (1,1,0).
  int base = d.add_view(std::vector<float>{0, 0, 0, 9, 9, 9, 0, 1, 0, 9, 9, 9});
  int sparse_indices = d.add_view(std::vector<uint16_t>{1, 3});
  int sparse_values = d.add_view(std::vector<float>{1, 0, 0, 1, 1, 0});
  int positions = d.add_accessor({{"bufferView", base},
                                  {"componentType", kFloat},
                                  {"count", 4},
                                  {"type", "VEC3"},
                                  {"sparse",
                                   {{"count", 2},
                                    {"indices", {{"bufferView", sparse_indices}, {"componentType", kUnsignedShort}}},
                                    {"values", {{"bufferView", sparse_values}}}}}});
  // A sparse accessor without a buffer view starts from zeros.
  int zero_based = d.add_accessor({{"componentType", kFloat},
                                   {"count", 4},
                                   {"type", "VEC3"},
                                   {"sparse",
                                    {{"count", 2},
                                     {"indices", {{"bufferView", sparse_indices}, {"componentType", kUnsignedShort}}},
                                     {"values", {{"bufferView", sparse_values}}}}}});
  int indices = d.add_accessor(std::vector<uint8_t>{0, 1, 2, 1, 3, 2}, kUnsignedByte, "SCALAR", 1);
  d.add_mesh({{"POSITION", positions}, {"NORMAL", zero_based}}, indices);
  auto model = convert(d);
  ASSERT_TRUE(model.ok()) << model.error().chain();
  MeshPrimitive p = only_primitive(*model);
  std::set<Vec3> corners(p.positions.begin(), p.positions.end());
  // No 9 survives, so both replacements were applied to the positions.
  EXPECT_EQ(corners, (std::set<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
  for (size_t i = 0; i < p.positions.size(); ++i) {
    const Vec3& at = p.positions[i];
    bool substituted = at == Vec3{1, 0, 0} || at == Vec3{1, 1, 0};
    const Vec3 expected = substituted ? at : Vec3{0, 0, 0};
    // Normals start from zeros plus the same replacements, so they equal the position only at the
    // two replaced corners.
    EXPECT_EQ((*p.normals)[i], expected);
  }
}

TEST(GltfMesh, PrimitivesOutsideTheOptimiserLimitsAreImportErrors) {
  struct Case {
    const char* name;
    std::vector<float> normals;
    std::vector<uint32_t> indices;
    const char* message;
  };
  const std::vector<float> three_normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  // Each case breaks a rule the optimiser relies on and must come back as an import error naming
  // mesh 0 primitive 0, unlike the direct call in the death test, which ends the process.
  for (const Case& c : {
           Case{"short attribute", {0, 0, 1, 0, 0, 1}, {0, 1, 2}, "one element per position"},
           Case{"long attribute", {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 1, 2}, "one element per position"},
           Case{"index out of range", three_normals, {0, 1, 3}, "index 3 is not below the vertex count 3"},
           Case{"not triangles", three_normals, {0, 1, 2, 0}, "not a multiple of 3"},
       }) {
    SCOPED_TRACE(c.name);
    Document d;
    d.add_mesh({{"POSITION", d.add_floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3)},
                {"NORMAL", d.add_floats(c.normals, "VEC3", 3)}},
               d.add_accessor(c.indices, kUnsignedInt, "SCALAR", 1));
    auto model = convert(d);
    ASSERT_FALSE(model.ok());
    EXPECT_NE(model.error().chain().find(c.message), std::string::npos) << model.error().chain();
    EXPECT_NE(model.error().chain().find("mesh 0 primitive 0"), std::string::npos) << model.error().chain();
  }
}

TEST(GltfMesh, ModelWithoutMeshes) {
  Document d;
  auto model = convert(d);
  ASSERT_TRUE(model.ok()) << model.error().chain();
  EXPECT_TRUE(model->meshes.empty());
}

TEST(OptimizeMesh, KeepsEveryTriangleAndOrdersVerticesByFirstUse) {
  // A 4 x 4 grid of quads with a normal per vertex.
  MeshPrimitive grid;
  grid.material = 7;
  grid.normals.emplace();
  for (int y = 0; y <= 4; ++y)
    for (int x = 0; x <= 4; ++x) {
      grid.positions.push_back({float(x), float(y), 0});
      grid.normals->push_back({float(x), float(y), 1});
    }
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      // a is a quad's top-left corner in the 5-wide grid, b the one to its right, c the one below
      // and e the diagonal; each quad adds triangles a b e and a e c.
      uint32_t a = y * 5 + x, b = a + 1, c = a + 5, e = a + 6;
      grid.indices.insert(grid.indices.end(), {a, b, e, a, e, c});
    }

  MeshPrimitive out = optimize_mesh(grid);
  EXPECT_EQ(out.material, 7u);
  // All 25 grid vertices are used and distinct, so none merge or drop.
  EXPECT_EQ(out.positions.size(), 25u);
  EXPECT_EQ(triangles(out), triangles(grid));
  ASSERT_TRUE(out.normals);
  for (size_t i = 0; i < out.positions.size(); ++i)
    EXPECT_EQ((*out.normals)[i][0], out.positions[i][0]) << "attributes stay with their vertex";
  uint32_t next = 0;
  // Each index may be at most one past the highest used so far: 0 1 2 0 3 passes, 0 2 fails.
  for (uint32_t index : out.indices) {
    ASSERT_LE(index, next) << "vertices are numbered in the order of first use";
    if (index == next) ++next;
  }
}

TEST(OptimizeMesh, EmptyIndexListLeavesNoVertexButKeepsWhichListsArePresent) {
  MeshPrimitive p;
  p.positions = {{0, 0, 0}, {1, 0, 0}};
  p.tex_coords = std::vector<std::array<float, 2>>{{0, 0}, {1, 0}};
  // With no indices, no vertex is referenced.
  MeshPrimitive out = optimize_mesh(p);
  EXPECT_TRUE(out.positions.empty());
  EXPECT_TRUE(out.indices.empty());
  // tex_coords was present, so it stays present but empty; normals was absent and stays absent.
  ASSERT_TRUE(out.tex_coords);
  EXPECT_TRUE(out.tex_coords->empty());
  EXPECT_FALSE(out.normals);
}

TEST(OptimizeMeshDeathTest, StopsOnInputItCannotTake) {
  MeshPrimitive p;
  p.positions = {{0, 0, 0}};
  p.indices = {0, 0, 1};
  // A vertex count of 1 puts index 1 out of range; called directly, optimize_mesh ends the process
  // with this message instead of returning an error.
  EXPECT_DEATH(optimize_mesh(p), "optimize_mesh: index 1 is not below the vertex count 1");
}
