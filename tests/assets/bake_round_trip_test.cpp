// Bakes a small glTF model with the resource baker and reads every file it
// wrote back through the resource readers.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/wait.h>
#include <vulkan/vulkan_core.h>

#include "assets/gltf_model.hpp"
#include "assets/lz4_unpack.hpp"
#include "assets/model_counts.hpp"
#include "assets/resource_envelope.hpp"
#include "assets/resource_formats.hpp"
#include "assets/resource_store.hpp"
#include "assets/scene_resource.hpp"
#include "common/siphash.hpp"
#include "gltf_fixture.hpp"
#include "../../shaders/mesh_data.h"

namespace {

namespace fs = std::filesystem;
using gltf_fixture::json;

// Tests run in the build's tests folder; the baker is built next door.
const fs::path kBaker = "../tools/bake_model/bake_model";

// Reads the whole file as bytes. If the file cannot be opened, the stream reads nothing and the
// result is an empty vector, so callers see a missing file as empty data.
std::vector<uint8_t> read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// Copies sizeof(T) bytes at `offset` into a fresh value with memcpy, so no aligned T has to sit at
// that offset in the byte vector. It does not check bounds: offset + sizeof(T) must lie within
// `data`.
template <class T>
T load(const std::vector<uint8_t>& data, uint64_t offset) {
  T value;
  std::memcpy(&value, data.data() + offset, sizeof value);
  return value;
}

// Writes four channels per texel with a row stride of width * 4 bytes. The ASSERT leaves only this
// helper when the write fails.
void write_png(const fs::path& path, int width, int height, const std::vector<uint8_t>& rgba) {
  ASSERT_TRUE(stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4));
}

// Builds texels row by row as red = x * 40, green = y * 60, the given blue and opaque alpha. For
// example, texel (1, 2) is {40, 120, blue, 255}. The tests compare mip levels against these
// values.
std::vector<uint8_t> gradient(int width, int height, uint8_t blue) {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) rgba.insert(rgba.end(), {uint8_t(x * 40), uint8_t(y * 60), blue, 255});
  return rgba;
}

// The model: mesh 0 a textured quad drawn by nodes 1 and 3; mesh 1 with two
// primitives (the second without indices); mesh 2 with more vertices than
// 16-bit indices reach. Three images of which the second is unused; two
// materials; a camera node and a node outside the default scene; one
// animation with a linear translation, a cubic-spline rotation and a step
// scale, plus a channel without keys and one aimed at the outside node.
struct Fixture {
  // A folder for each test, named after the running test, so tests do not share files.
  fs::path folder;
  // The .gltf file that the fixture document writes into `folder`.
  fs::path model;
  // The baker's output folder. It is not created here.
  fs::path res;
};

// Builds the model described above in a fresh folder and returns its paths. Each test calls it
// first.
Fixture write_model() {
  Fixture f;
  f.folder = fs::temp_directory_path() / "tessary_bake_tests" /
             testing::UnitTest::GetInstance()->current_test_info()->name();
  // Removes what an earlier run of the same test left, so the later listings of `res` see only
  // this run's files.
  fs::remove_all(f.folder);
  fs::create_directories(f.folder);
  f.res = f.folder / "res";

  gltf_fixture::Document doc;
  using gltf_fixture::kFloat;
  // Six vertices for two triangles. Vertices 0 and 3 are both (0,0,0) and vertices 2 and 4 are
  // both (1,1,0), with equal normals, UVs and tangents, so a conversion that merges equal vertices
  // keeps four corners.
  const int quad_positions = doc.add_floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0}, "VEC3", 3);
  const int quad_normals = doc.add_floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3", 3);
  const int quad_uvs = doc.add_floats({0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1}, "VEC2", 2);
  // Indices 0 to 5 as unsigned shorts, one triangle per three indices.
  const int quad_indices = doc.add_accessor(std::vector<uint16_t>{0, 1, 2, 3, 4, 5}, gltf_fixture::kUnsignedShort,
                                            "SCALAR", 1);
  // Handedness differs from corner to corner, as across a mirrored UV seam.
  const int quad_tangents = doc.add_floats({1, 0, 0, -1, 1, 0, 0, 1, 1, 0, 0, -1, 1, 0, 0, -1, 1, 0, 0, -1, 1, 0, 0, 1},
                                           "VEC4", 4);
  // Mesh 0 carries all four attributes, so its baked file exercises every vertex stream of
  // check_mesh.
  doc.add_mesh({{"POSITION", quad_positions}, {"NORMAL", quad_normals}, {"TANGENT", quad_tangents}, {"TEXCOORD_0", quad_uvs}},
               quad_indices, 0);

  const int tri_positions = doc.add_floats({0, 0, 0, 2, 0, 0, 0, 2, 0}, "VEC3", 3);
  // Four bytes are stored, but the count below is cut to 3, so only one triangle is read and the
  // fourth byte is ignored.
  const int tri_indices = doc.add_accessor(std::vector<uint8_t>{0, 1, 2, 0}, gltf_fixture::kUnsignedByte, "SCALAR", 1);
  // Overwrites the accessor's count after add_accessor has set it.
  doc.gltf["accessors"][tri_indices]["count"] = 3;
  // Mesh 1: the first primitive uses material 1, and the second has positions only and no indices.
  doc.array("meshes").push_back(
      {{"primitives", json::array({{{"attributes", {{"POSITION", tri_positions}}}, {"indices", tri_indices}, {"material", 1}},
                                   {{"attributes", {{"POSITION", tri_positions}}}}})}});

  // 21846 separate triangles: 65538 distinct vertices need 32-bit indices.
  std::vector<float> many;
  std::vector<uint32_t> many_indices;
  // The triangles are laid out on a 256-wide grid with a 0.5 offset inside each cell, so no two
  // vertices coincide and merging cannot reduce them. For example, t = 257 gives x = 1, y = 1. The
  // 21846 * 3 = 65538 vertices exceed the 65536 values a 16-bit index holds.
  for (uint32_t t = 0; t < 21846; ++t) {
    const float x = float(t % 256), y = float(t / 256);
    many.insert(many.end(), {x, y, 0, x + 0.5f, y, 0, x, y + 0.5f, 0});
    many_indices.insert(many_indices.end(), {3 * t, 3 * t + 1, 3 * t + 2});
  }
  const int many_positions = doc.add_floats(many, "VEC3", 3);
  const int many_index = doc.add_accessor(many_indices, gltf_fixture::kUnsignedInt, "SCALAR", 1);
  doc.add_mesh({{"POSITION", many_positions}}, many_index);

  // A 5 x 3 image, so the mip chain must round odd sizes down.
  write_png(f.folder / "base.png", 5, 3, gradient(5, 3, 7));
  // Image 1 has no texture below (the textures use sources 0 and 2), so no baked texture should
  // exist for it.
  write_png(f.folder / "unused.png", 2, 2, gradient(2, 2, 9));
  write_png(f.folder / "normal.png", 4, 4, gradient(4, 4, 200));
  doc.gltf["images"] = json::array({{{"uri", "base.png"}}, {{"uri", "unused.png"}}, {{"uri", "normal.png"}}});
  doc.gltf["textures"] = json::array({{{"source", 0}}, {{"source", 2}}});
  // Material 0 has a base-colour texture and metallic 0. Material 1 has a red factor and a normal
  // texture whose texture entry is 1 and whose image is 2.
  doc.gltf["materials"] = json::array(
      {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}, {"metallicFactor", 0.0}}}},
       {{"pbrMetallicRoughness", {{"baseColorFactor", {1.0, 0.0, 0.0, 1.0}}}}, {"normalTexture", {{"index", 1}}}}});

  doc.gltf["cameras"] = json::array({{{"type", "perspective"}, {"perspective", {{"yfov", 1.0}, {"znear", 0.1}}}}});
  // Node 0 is the root of the only scene, with children 1 to 5. Node 3 has no name, and node 6 is
  // nobody's child, so it lies outside the scene.
  doc.gltf["nodes"] = json::array({
      {{"name", "root"}, {"children", {1, 2, 3, 4, 5}}},
      {{"name", "quad_a"}, {"mesh", 0}, {"translation", {1.0, 2.0, 3.0}}},
      {{"name", "pair"}, {"mesh", 1}},
      {{"mesh", 0}, {"scale", {2.0, 2.0, 2.0}}},
      {{"name", "shot_a"}, {"camera", 0}, {"rotation", {0.0, 0.7071068, 0.0, 0.7071068}}},
      {{"name", "many"}, {"mesh", 2}},
      {{"name", "offstage"}},  // outside the default scene
  });
  // Sets the default scene to scenes[0], whose only root is node 0.
  doc.gltf["scene"] = 0;
  doc.gltf["scenes"] = json::array({{{"nodes", {0}}}});

  const int times = doc.add_floats({0.0f, 2.0f}, "SCALAR", 1);
  const int moves = doc.add_floats({0, 0, 0, 4, 5, 6}, "VEC3", 3);
  // Each cubic-spline key holds three VEC4s. The tangents are filled with 9s and 8s, which never
  // occur in the values (0,key,0,1), so a baked output that holds a tangent shows up in the
  // comparison.
  std::vector<float> spins;  // in-tangent, value, out-tangent per key
  for (float key : {0.0f, 1.0f}) {
    spins.insert(spins.end(), {9, 9, 9, 9});
    spins.insert(spins.end(), {0, key, 0, 1});
    spins.insert(spins.end(), {8, 8, 8, 8});
  }
  // The cubic-spline output: two keys of three VEC4s each, 24 floats.
  const int spin_values = doc.add_floats(spins, "VEC4", 4);
  // Scale keys from (1,1,1) at time 0 to (3,3,3) at time 2, read with STEP interpolation.
  const int scales = doc.add_floats({1, 1, 1, 3, 3, 3}, "VEC3", 3);
  // Key times without data: the conversion reads no keys.
  const int no_times = doc.add_accessor({{"componentType", kFloat}, {"count", 2}, {"type", "SCALAR"}});
  // There are five channels. The second (sampler 3, no key data) and the fourth (node 6, outside
  // the scene) are the two the scene test expects to be dropped, leaving three.
  doc.gltf["animations"] = json::array({{
      {"samplers", json::array({{{"input", times}, {"output", moves}},
                                {{"input", times}, {"output", spin_values}, {"interpolation", "CUBICSPLINE"}},
                                {{"input", times}, {"output", scales}, {"interpolation", "STEP"}},
                                {{"input", no_times}, {"output", moves}}})},
      {"channels", json::array({{{"sampler", 0}, {"target", {{"node", 1}, {"path", "translation"}}}},
                                {{"sampler", 3}, {"target", {{"node", 5}, {"path", "translation"}}}},
                                {{"sampler", 1}, {"target", {{"node", 2}, {"path", "rotation"}}}},
                                {{"sampler", 0}, {"target", {{"node", 6}, {"path", "translation"}}}},
                                {{"sampler", 2}, {"target", {{"node", 3}, {"path", "scale"}}}}})},
  }});
  // Writes the document with its binary buffer into the folder. The seal tests later edit
  // model.bin there.
  f.model = doc.write(f.folder, "model");
  return f;
}

// Runs the baker through the shell with both paths in single quotes and all output sent to
// bake.log. std::system returns 0 only when the baker exits with status 0.
void run_baker(const Fixture& f, const fs::path& model) {
  ASSERT_TRUE(fs::exists(kBaker)) << "build the bake_model target first";
  const std::string command = kBaker.string() + " '" + model.string() + "' '" + f.res.string() + "' > '" +
                              (f.folder / "bake.log").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Bakes the fixture's own model file.
void run_baker(const Fixture& f) { run_baker(f, f.model); }

// Reads the baked file for a key through resource_file_name. A missing file is reported with
// EXPECT, so the test goes on with an empty vector.
std::vector<uint8_t> resource(const Fixture& f, const std::string& key) {
  const fs::path path = f.res / resource_file_name(key);
  EXPECT_TRUE(fs::exists(path)) << key;
  return read_file(path);
}

// Every triangle as a sorted vertex triple, so that two triangle lists over
// the same vertices compare equal whatever their order and winding start.
std::multiset<std::array<uint32_t, 3>> triangle_set(const std::vector<uint32_t>& indices) {
  // A multiset keeps repeated triangles, so a triangle emitted twice does not compare equal to one
  // emitted once. The loop stops before a trailing group of fewer than three indices.
  std::multiset<std::array<uint32_t, 3>> set;
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    std::array<uint32_t, 3> t{indices[i], indices[i + 1], indices[i + 2]};
    // Sorting drops both the starting vertex and the winding. For example, {2,0,1} and {1,0,2}
    // both become {0,1,2}.
    std::sort(t.begin(), t.end());
    set.insert(t);
  }
  return set;
}

// Unpacks one baked mesh and checks it against the converted primitive. The layout is: positions
// at offset 0, the other streams at vertex_streams offsets, the indices at index_offset, then the
// meshlet tables at meshlet_offset.
void check_mesh(const std::vector<uint8_t>& file, const MeshPrimitive& primitive, IndexFormat expected_format) {
  // Dereferences the payload without checking; a test that feeds an empty or damaged file depends
  // on what mesh_payload returns.
  const ByteSpan payload = *mesh_payload(file);
  const MeshHeader& header = mesh_header(payload);
  // The vertex count comes from the converted primitive, not from the header, so both sides must
  // agree on merged vertices.
  const uint32_t vertex_count = static_cast<uint32_t>(primitive.positions.size());
  // The buffer is sized to the header's unpacked size, which unpack_lz4_payload must fill.
  std::vector<uint8_t> data(header.unpacked_size);
  ASSERT_TRUE(unpack_lz4_payload<MeshHeader>(payload, data).ok());

  // Rebuilds the attribute flags from which optional streams the primitive has, and requires the
  // header to match exactly.
  const uint32_t flags = (primitive.normals ? MESH_HAS_NORMALS : 0) | (primitive.tangents ? MESH_HAS_TANGENTS : 0) |
                         (primitive.tex_coords ? MESH_HAS_TEX_COORDS : 0);
  EXPECT_EQ(attribute_flags(header), flags);
  EXPECT_EQ(index_format_from_u32(header.index_format), expected_format);
  // Requires index data aligned to 4 bytes and meshlet tables aligned to 16 bytes.
  EXPECT_EQ(header.index_offset % 4, 0u);
  EXPECT_EQ(header.meshlet_offset % 16, 0u);

  const mesh_data::VertexStreams streams = mesh_data::vertex_streams(vertex_count, flags);
  // All vertex streams must end before the indices begin.
  ASSERT_LE(streams.end, header.index_offset);
  // Positions are three floats (12 bytes) per vertex at the very start of the data.
  EXPECT_EQ(std::memcmp(data.data(), primitive.positions.data(), vertex_count * 12), 0);
  if (primitive.normals) {
    EXPECT_EQ(std::memcmp(data.data() + streams.normals, primitive.normals->data(), vertex_count * 12), 0);
  }
  if (primitive.tangents) {
    EXPECT_EQ(std::memcmp(data.data() + streams.tangents, primitive.tangents->data(), vertex_count * 16), 0);
  }
  if (primitive.tex_coords) {
    EXPECT_EQ(std::memcmp(data.data() + streams.tex_coords, primitive.tex_coords->data(), vertex_count * 8), 0);
  }

  std::vector<uint32_t> indices;
  // Reads each index as 2 or 4 bytes, as chosen by the expected format.
  for (size_t i = 0; i < primitive.indices.size(); ++i) {
    indices.push_back(expected_format == IndexFormat::U16 ? load<uint16_t>(data, header.index_offset + 2 * i)
                                                          : load<uint32_t>(data, header.index_offset + 4 * i));
  }
  EXPECT_EQ(indices, primitive.indices);
  // The indices must end before the meshlet tables start.
  ASSERT_LE(header.index_offset + indices.size() * index_size(expected_format), header.meshlet_offset);

  // The meshlets cover exactly the primitive's triangles.
  const uint32_t c = header.meshlet_count;
  // The meshlet tables are, in order: c descriptors of 16 bytes, c bounds of 48 bytes, then vertex
  // references at 64 * c bytes. Their size is counted in units of four 4-byte references
  // (meshlet_aux_count), and the byte triangles follow. For example, c = 2 and aux = 3 put the
  // references at base + 128 and the triangles at base + 176.
  const uint64_t base = header.meshlet_offset;
  const uint64_t refs = base + 4ull * 16 * c;
  const uint64_t tris = base + 4ull * (16 * c + 4 * header.meshlet_aux_count);
  std::vector<uint32_t> rebuilt;
  for (uint32_t m = 0; m < c; ++m) {
    const auto d = load<mesh_data::MeshletDescriptor>(data, base + 16ull * m);
    ASSERT_LE(d.vertex_count, MESHLET_MAX_VERTICES);
    ASSERT_LE(d.triangle_count, MESHLET_MAX_TRIANGLES);
    // The meshlet's vertex slice must fit inside the 4 * meshlet_aux_count references.
    ASSERT_LE(d.vertex_offset + d.vertex_count, 4ull * header.meshlet_aux_count);
    ASSERT_LE(tris + d.triangle_offset + 3ull * d.triangle_count, data.size());
    const auto bounds = load<mesh_data::MeshletBounds>(data, base + 16ull * c + 48ull * m);
    EXPECT_GT(bounds.radius, 0.0f);
    // Each triangle byte indexes the meshlet's own vertex slice. It is mapped through the
    // references to a primitive vertex, and the vertices are collected into one index list.
    for (uint32_t t = 0; t < 3 * d.triangle_count; ++t) {
      const uint8_t local = data[tris + d.triangle_offset + t];
      ASSERT_LT(local, d.vertex_count);
      const uint32_t vertex = load<uint32_t>(data, refs + 4ull * (d.vertex_offset + local));
      ASSERT_LT(vertex, vertex_count);
      rebuilt.push_back(vertex);
    }
  }
  // The triangles of all meshlets together must equal the primitive's triangles, ignoring order
  // and winding.
  EXPECT_EQ(triangle_set(rebuilt), triangle_set(primitive.indices));
}

// The keys of the fixture model's parts.
const std::vector<std::string> kBakedKeys = {
    "model.gltf",
    "model.gltf:[Mesh 1/3, Prim 1/1]",
    "model.gltf:[Mesh 2/3, Prim 1/2]",
    "model.gltf:[Mesh 2/3, Prim 2/2]",
    "model.gltf:[Mesh 3/3, Prim 1/1]",
    "model.gltf:[Texture 1/3]",
    "model.gltf:[Texture 3/3]",
    "model.gltf:[Material 1/2]",
    "model.gltf:[Material 2/2]",
};

}  // namespace

// Bakes the model, converts it again in the test to get the expected data, and compares every
// baked mesh file with it.
TEST(BakeRoundTrip, EveryWrittenResourceReadsBack) {
  const Fixture f = write_model();
  run_baker(f);
  // The in-process conversion is the reference the baked bytes are checked against.
  Result<ImportedModel> converted = gltf_fixture::convert_and_count(f.model);
  ASSERT_TRUE(converted.ok()) << converted.error().chain();
  const ImportedModel& model = *converted;

  // Exactly the files the loader asks for, and no texture for the unused image.
  const std::vector<std::string> keys = kBakedKeys;
  // Compares the file names derived from kBakedKeys with the names actually present in `res`. Any
  // extra or missing file fails.
  std::set<std::string> expected_files, written_files;
  for (const std::string& key : keys) expected_files.insert(resource_file_name(key));
  for (const auto& entry : fs::directory_iterator(f.res)) written_files.insert(entry.path().filename().string());
  EXPECT_EQ(written_files, expected_files);

  // kBakedKeys[1], [2] and [4] are the indexed primitives. Only mesh 3 needs 32-bit indices.
  check_mesh(resource(f, keys[1]), model.meshes[0][0], IndexFormat::U16);
  check_mesh(resource(f, keys[2]), model.meshes[1][0], IndexFormat::U16);
  check_mesh(resource(f, keys[4]), model.meshes[2][0], IndexFormat::U32);
  // The six written vertices merge into four, as arranged in write_model.
  EXPECT_EQ(model.meshes[0][0].positions.size(), 4u) << "the quad's shared corners merge";
  std::multiset<float> handedness;
  for (const auto& tangent : *model.meshes[0][0].tangents) handedness.insert(tangent[3]);
  EXPECT_EQ(handedness, (std::multiset<float>{-1, -1, 1, 1})) << "each corner keeps its tangent's sign";
  // No vertex of the 65538 separate triangles merges.
  EXPECT_EQ(model.meshes[2][0].positions.size(), 65538u);

  // A primitive without indices bakes to empty mesh data.
  const std::vector<uint8_t> empty_file = resource(f, keys[3]);
  // kBakedKeys[3] is the primitive without indices. Its file still exists, holding a header with
  // no data and no meshlets.
  const MeshHeader& empty = mesh_header(*mesh_payload(empty_file));
  EXPECT_EQ(empty.unpacked_size, 0u);
  EXPECT_EQ(empty.meshlet_count, 0u);
}

// Checks size, format, mip count, the mip offsets and the first texel of level 1 for the two
// textures that are used.
TEST(BakeRoundTrip, TexturesHoldTheirMipChains) {
  const Fixture f = write_model();
  run_baker(f);

  // Expected values for one texture: its key, size, Vulkan format, mip count and texel contents.
  struct Case {
    std::string key;
    uint32_t width, height, format, mips;
    std::vector<uint8_t> level0;
    std::vector<uint8_t> level1_first;  // the average of the top-left 2 x 2 texels
  };
  // 5 x 3 gives levels 5x3, 2x1 and 1x1, so 3 mips. 4 x 4 gives 4x4, 2x2 and 1x1. The UNORM
  // level-1 texel is the plain average: red (0+40+0+40)/4 = 20, green (0+0+60+60)/4 = 30.
  const Case cases[] = {
      // Colour in sRGB averages in linear light: 0 and 40 give 26, not 20.
      {"model.gltf:[Texture 1/3]", 5, 3, VK_FORMAT_R8G8B8A8_SRGB, 3, gradient(5, 3, 7), {26, 41, 7, 255}},
      {"model.gltf:[Texture 3/3]", 4, 4, VK_FORMAT_R8G8B8A8_UNORM, 3, gradient(4, 4, 200), {20, 30, 200, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::vector<uint8_t> file = resource(f, c.key);
    const ByteSpan payload = *texture_payload(file);
    const TextureHeader& header = texture_header(payload);
    EXPECT_EQ(header.width, c.width);
    EXPECT_EQ(header.height, c.height);
    EXPECT_EQ(header.format, c.format);
    ASSERT_EQ(header.mip_count, c.mips);
    std::vector<uint8_t> texels(header.unpacked_size);
    ASSERT_TRUE(unpack_lz4_payload<TextureHeader>(payload, texels).ok());
    // Compares only level 0, the first width * height * 4 unpacked bytes.
    EXPECT_TRUE(std::equal(c.level0.begin(), c.level0.end(), texels.begin()));

    uint64_t expected_offset = 0;
    for (uint32_t m = 0; m < header.mip_count; ++m) {
      EXPECT_EQ(header.mips[m].offset, expected_offset) << m;
      // Levels are packed back to back at 4 bytes per texel, each side halved and kept at least 1.
      // For 5 x 3 this gives offsets 0, 60 and 68, and a total of 72.
      expected_offset += uint64_t{std::max(1u, c.width >> m)} * std::max(1u, c.height >> m) * 4;
    }
    EXPECT_EQ(expected_offset, header.unpacked_size);
    const uint8_t* level1 = texels.data() + header.mips[1].offset;
    EXPECT_EQ(std::vector<uint8_t>(level1, level1 + 4), c.level1_first);
  }
}

// Reads both materials' slot records and checks the kind and value of slots 0, 1 and 2.
TEST(BakeRoundTrip, MaterialsKeepTheirSlots) {
  const Fixture f = write_model();
  run_baker(f);
  const std::vector<uint8_t> first = resource(f, "model.gltf:[Material 1/2]");
  const MaterialInfo& base = material_info(*material_payload(first));
  EXPECT_EQ(base.slots[0].kind, kMaterialSlotImage);
  EXPECT_EQ(base.slots[0].value, 0u);
  EXPECT_EQ(base.slots[1].kind, kMaterialSlotColor);
  // Slot 1 packs metallic and roughness as bytes: metallic 0 in the low byte and roughness 1 as
  // 0xFF in the next byte.
  EXPECT_EQ(base.slots[1].value, 0x0000FF00u) << "metallic 0, roughness 1";
  EXPECT_EQ(base.slots[2].value, 0x00FF0000u);

  const std::vector<uint8_t> second = resource(f, "model.gltf:[Material 2/2]");
  const MaterialInfo& red = material_info(*material_payload(second));
  EXPECT_EQ(red.slots[0].kind, kMaterialSlotColor);
  // The red factor (1,0,0,1) packs with red in the low byte and alpha in the high byte.
  EXPECT_EQ(red.slots[0].value, 0xFF0000FFu);
  EXPECT_EQ(red.slots[2].kind, kMaterialSlotImage);
  // The image slot holds the glTF image index (2), not the texture index (1) that the material
  // names.
  EXPECT_EQ(red.slots[2].value, 2u);
}

// Checks the baked scene's node records, its mesh instance ranges and its animation channels.
TEST(BakeRoundTrip, SceneHoldsNodesInstancesAndLinearKeys) {
  const Fixture f = write_model();
  run_baker(f);
  const std::vector<uint8_t> file = resource(f, "model.gltf");
  const ByteSpan payload = *scene_payload(file);

  const auto nodes = scene_nodes(payload);
  // Six nodes are baked: root 0 and its five children. The offstage node 6 is not among them.
  ASSERT_EQ(nodes.size(), 6u);
  EXPECT_EQ(nodes[0].parent, kNoParent);
  for (size_t i = 1; i < 6; ++i) EXPECT_EQ(nodes[i].parent, 0u) << i;
  EXPECT_EQ(nodes[4].kind, kNodeKindCamera);
  // The expected hash is taken over the name followed by one 0xFF byte.
  EXPECT_EQ(nodes[4].name_hash, siphash13(std::string("shot_a\xFF")));
  EXPECT_NE(nodes[4].name_hash, siphash13("shot_a")) << "the name hash is not the file-name hash";
  EXPECT_FLOAT_EQ(nodes[4].rotation[1], 0.7071068f);
  EXPECT_EQ(nodes[1].translation[2], 3.0f);
  EXPECT_EQ(nodes[3].scale[0], 2.0f);
  // An unnamed node has name hash 0.
  EXPECT_EQ(nodes[3].name_hash, 0u) << "an unnamed node";

  // One range per instanced mesh, in mesh order; mesh 0 is drawn twice.
  const auto ranges = scene_ranges(payload);
  // The ranges index into this flat list of node indices. Each range's first + count must stay
  // inside it.
  const auto index_list = scene_index_list(payload);
  std::map<uint32_t, std::vector<uint32_t>> instances;
  // Groups the node indices by mesh. A second range for the same mesh would overwrite the first,
  // which the range count check below catches.
  for (const RangeRecord& r : ranges) {
    ASSERT_LE(uint64_t{r.first} + r.count, index_list.size());
    instances[r.mesh] = std::vector<uint32_t>(index_list.begin() + r.first, index_list.begin() + r.first + r.count);
  }
  // Three ranges: mesh 0 is drawn by nodes 1 and 3, mesh 1 by node 2, and mesh 2 by node 5.
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[0].mesh, 0u);
  EXPECT_EQ(instances[0], (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(instances[1], (std::vector<uint32_t>{2}));
  EXPECT_EQ(instances[2], (std::vector<uint32_t>{5}));

  const auto animations = scene_animations(payload);
  const auto channels = scene_channels(payload);
  const auto times = scene_key_times(payload);
  const auto values = scene_key_values(payload);
  // The channel without keys and the one aimed at the node outside the scene
  // would stop the player's frame; they are left out.
  ASSERT_EQ(animations.size(), 1u);
  // The single animation owns channels 0 to 2.
  EXPECT_EQ(animations[0].first_channel, 0u);
  ASSERT_EQ(animations[0].channel_count, 3u);
  ASSERT_EQ(channels.size(), 3u);
  // The expected target node, property, key count and flat key values for one channel.
  struct Expected {
    uint32_t node, property, key_count;
    std::vector<float> values;
  };
  // The cubic-spline rotation keeps only the value element of each key.
  const Expected expected[] = {
      {1, 0, 2, {0, 0, 0, 4, 5, 6}},
      {2, kChannelRotation, 2, {0, 0, 0, 1, 0, 1, 0, 1}},
      {3, kChannelScale, 2, {1, 1, 1, 3, 3, 3}},
  };
  // For each kept channel, checks its target, its key count, its second key time (2) and its
  // values, with width * key_count floats per channel.
  for (size_t i = 0; i < 3; ++i) {
    const ChannelRecord& ch = channels[i];
    EXPECT_EQ(ch.node, expected[i].node) << i;
    EXPECT_EQ(ch.property, expected[i].property) << i;
    ASSERT_EQ(ch.key_count, expected[i].key_count) << i;
    ASSERT_LE(ch.first_key_time + ch.key_count, times.size());
    EXPECT_EQ(times[ch.first_key_time + 1], 2.0f);
    // The value width comes from the property: three floats for translation and scale, four for
    // rotation, as the expected lists show.
    const uint32_t width = channel_value_width(ch.property);
    ASSERT_LE(ch.first_key_value + width * ch.key_count, values.size());
    EXPECT_EQ(std::vector<float>(values.begin() + ch.first_key_value,
                                 values.begin() + ch.first_key_value + width * ch.key_count),
              expected[i].values)
        << i;
  }
}

// Renames the model file to names with valid and invalid UTF-8. The key's text, and so the baked
// file names, keep valid bytes and carry the replacement character for invalid ones.
TEST(BakeRoundTrip, FileNameIsTheModelKeyWithInvalidTextReplaced) {
  const Fixture f = write_model();
  struct Case {
    std::string file_name;
    std::string key;
  };
  const Case cases[] = {
      {"caf\xC3\xA9.gltf", "caf\xC3\xA9.gltf"},
      {"caf\xE9.gltf", "caf\xEF\xBF\xBD.gltf"},                 // a Latin-1 byte
      {"a\xE2\x82x.gltf", "a\xEF\xBF\xBDx.gltf"},               // a cut three-byte sequence: one replacement
      {"b\xED\xA0\x80.gltf", "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.gltf"},  // a surrogate: one per byte
  };
  for (const Case& c : cases) {
    // Clears the output for each case, so the existence checks see only this case's files.
    fs::remove_all(f.res);
    const fs::path renamed = f.folder / c.file_name;
    // Copies only the .gltf file. The buffer stays in the same folder under its own name.
    fs::copy_file(f.model, renamed, fs::copy_options::overwrite_existing);
    run_baker(f, renamed);
    EXPECT_TRUE(fs::exists(f.res / resource_file_name(c.key))) << c.key;
    // Part keys are the model key plus a suffix, so the material file proves that the parts use
    // the replaced text too.
    EXPECT_TRUE(fs::exists(f.res / resource_file_name(c.key + ":[Material 2/2]"))) << c.key;
  }
}

// Every part is sealed under its own key with the stamp the loader computes
// from the model's files, so no part passes for another and a part of an
// earlier bake of a changed model is refused.
TEST(BakeRoundTrip, PartsAreSealedUnderTheirKeysWithTheModelsStamp) {
  // Checks each part against its own key and the model's source stamp, against a neighbouring key,
  // and against the stamp of a changed buffer.
  const Fixture f = write_model();
  run_baker(f);
  const Result<ModelCounts> counts = count_gltf_model(f.model);
  ASSERT_TRUE(counts.ok()) << counts.error().chain();
  for (size_t k = 0; k < kBakedKeys.size(); ++k) {
    const std::string& key = kBakedKeys[k];
    const std::vector<uint8_t> file = resource(f, key);
    const Result<void> sealed = check_resource_seal(file, key, counts->source_stamp);
    EXPECT_TRUE(sealed.ok()) << key << ": " << sealed.error().chain();
    // The next key in the list, wrapping from the last to the first, so every file is tried under
    // a wrong key.
    const std::string& other = kBakedKeys[(k + 1) % kBakedKeys.size()];
    const Result<void> swapped = check_resource_seal(file, other, counts->source_stamp);
    // A wrongly accepted seal is turned into the text "accepted", so the failure message shows it
    // instead of an empty error.
    EXPECT_EQ(swapped.ok() ? "accepted" : swapped.error().message,
              "Resource " + other + " is damaged or belongs to another key");
  }

  // The model's buffer changes after the bake: the same keys, another model.
  const fs::path bin = f.folder / "model.bin";
  std::vector<uint8_t> bytes = read_file(bin);
  ASSERT_FALSE(bytes.empty());
  // Flipping one bit of the buffer gives a new source stamp while every key stays the same.
  bytes[0] ^= 1;
  std::ofstream(bin, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                static_cast<std::streamsize>(bytes.size()));
  // Recounts the changed model to get the stamp that a load would compute now.
  const Result<ModelCounts> changed = count_gltf_model(f.model);
  ASSERT_TRUE(changed.ok()) << changed.error().chain();
  for (const std::string& key : kBakedKeys) {
    const Result<void> stale = check_resource_seal(resource(f, key), key, changed->source_stamp);
    EXPECT_EQ(stale.ok() ? "accepted" : stale.error().message,
              "Resource " + key + " was baked from another model or by another version of the player: bake the model again");
  }
}

// A bake that cannot write stops with the system's reason and leaves the
// folder as it was: the earlier bake's files unchanged, no temporary file.
// The shell limits the file size, so writes fail as on a full disk.
TEST(BakeRoundTrip, AFailedBakeSaysWhyAndLeavesTheFolderAsItWas) {
  // Snapshots a good bake's files, changes the model, then bakes again under a file-size limit and
  // expects exit status 1 with the same files as before.
  const Fixture f = write_model();
  run_baker(f);
  std::map<std::string, std::vector<uint8_t>> before;
  // Stores the name and bytes of every file from the first bake.
  for (const auto& entry : fs::directory_iterator(f.res)) before[entry.path().filename().string()] = read_file(entry.path());

  std::vector<uint8_t> bin = read_file(f.folder / "model.bin");
  // After the bit flip, the second bake's stamp differs from the first bake's, so any part it
  // managed to write would differ from the snapshot.
  bin[0] ^= 1;
  std::ofstream(f.folder / "model.bin", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bin.data()), static_cast<std::streamsize>(bin.size()));
  const fs::path log = f.folder / "failed_bake.log";
  // `trap '' XFSZ` ignores the file-size signal, so an oversized write fails with "File too large"
  // instead of killing the baker. `exec` makes the baker's exit status the shell's.
  const std::string command = "sh -c \"trap '' XFSZ; ulimit -f 64; exec '" + fs::absolute(kBaker).string() + "' '" +
                              f.model.string() + "' '" + f.res.string() + "'\" > '" + log.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  // The baker must exit on its own, not be ended by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::vector<uint8_t> output = read_file(log);
  const std::string text(output.begin(), output.end());
  // The error names a path inside `res` whose file name starts with "0x".
  EXPECT_NE(text.find("Error: cannot write " + f.res.string() + "/0x"), std::string::npos) << text;
  EXPECT_NE(text.find(": File too large ("), std::string::npos) << text;

  std::map<std::string, std::vector<uint8_t>> after;
  for (const auto& entry : fs::directory_iterator(f.res)) after[entry.path().filename().string()] = read_file(entry.path());
  // Same names and same bytes: nothing is replaced, added or removed.
  EXPECT_TRUE(after == before) << "the folder changed";
}

// The same on a small file system that fills up, where it can be made: a user
// and mount namespace of its own with a tmpfs of 64 KiB.
TEST(BakeRoundTrip, AFullDiskIsNamedAndLeavesNoFile) {
  // Bakes into a 64 KiB tmpfs mounted over `res` inside a private user and mount namespace, and
  // expects a named error, status 1 and an empty folder.
  const Fixture f = write_model();
  // The mount point must exist before tmpfs can be mounted on it.
  fs::create_directories(f.res);
  // A trial `unshare -rm` decides whether the namespaces can be made. Without them the test is
  // skipped.
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no user namespaces here";
  const fs::path log = f.folder / "full.log";
  // The escaped `\$?` is expanded by the inner shell and holds the baker's status. `ls -A` then
  // lists everything left in the tmpfs, including hidden files.
  const std::string command = "unshare -rm sh -c \"mount -t tmpfs -o size=64k tmpfs '" + f.res.string() + "' && '" +
                              fs::absolute(kBaker).string() + "' '" + f.model.string() + "' '" + f.res.string() +
                              "'; echo status=\\$?; ls -A '" + f.res.string() + "'\" > '" + log.string() + "' 2>&1";
  // The inner command ends with `ls`, so success here says nothing about the baker. The status
  // line checked below does.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::vector<uint8_t> output = read_file(log);
  const std::string text(output.begin(), output.end());
  EXPECT_NE(text.find(": No space left on device ("), std::string::npos) << text;
  EXPECT_NE(text.find("status=1\n"), std::string::npos) << text;
  // Nine characters skip "status=1\n". Anything after it is output from `ls`, which means files
  // were left behind.
  EXPECT_EQ(text.substr(text.find("status=1\n") + 9), "") << "files were left: " << text;
}
