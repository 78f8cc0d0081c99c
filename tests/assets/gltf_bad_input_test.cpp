// Real and broken files that once crashed the conversion, read the wrong data,
// or refused a valid model: one row per file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>

#include "assets/gltf_model.hpp"
#include "gltf_fixture.hpp"

using namespace gltf_fixture;

namespace {

namespace fs = std::filesystem;
using Vec3 = std::array<float, 3>;

// A PNG whose header declares width x height; its pixel data covers 1 x 1.
std::vector<uint8_t> png_declaring(uint32_t width, uint32_t height, int channels) {
  // Encodes a real 1 x 1 image, then overwrites the size in its IHDR data: 8 signature bytes, a
  // 4-byte length and a 4-byte type put the width at offset 16 and the height at 20, each
  // big-endian.
  std::vector<uint8_t> png = encode_png(1, 1, channels, 8, std::vector<uint8_t>(channels, 0));
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  return png;
}

std::string nested_extras(size_t depth) {
  // The extras hold depth opening brackets followed by depth closing ones, so depth 3 gives
  // [[[]]]; the asset object adds one more level.
  return R"({"asset": {"version": "2.0", "extras": )" + std::string(depth, '[') + std::string(depth, ']') + "}}";
}

// Each triangle becomes a multiset of its three corner positions, and the mesh a multiset of
// those, so meshes compare equal whatever their triangle order or vertex order; indices past the
// last multiple of three are ignored.
std::multiset<std::multiset<Vec3>> triangles(const MeshPrimitive& p) {
  std::multiset<std::multiset<Vec3>> out;
  for (size_t i = 0; i + 2 < p.indices.size(); i += 3)
    out.insert({p.positions[p.indices[i]], p.positions[p.indices[i + 1]], p.positions[p.indices[i + 2]]});
  return out;
}

// Four corners of a unit square, drawn with `indices` in `mode`.
Document square(int mode, const std::vector<uint16_t>& indices) {
  Document d;
  int positions = d.add_floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, "VEC3", 3);
  d.add_mesh({{"POSITION", positions}}, d.add_accessor(indices, kUnsignedShort, "SCALAR", 1));
  // add_mesh writes no mode, so it is set afterwards; glTF modes 0 to 6 are points, lines, line
  // loop, line strip, triangles, triangle strip and triangle fan.
  d.gltf["meshes"][0]["primitives"][0]["mode"] = mode;
  return d;
}

// The positions square() writes, in the same order, so index values match.
const Vec3 kCorner[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};

// A 2 x 1 image of `channels` 8-bit channels used as material 0's base colour.
Document textured(int channels, const std::vector<uint8_t>& samples) {
  // The triangle's primitive names no material; only material 0 points at the image.
  Document d = triangle();
  d.add_image(encode_png(2, 1, channels, 8, samples));
  d.gltf["textures"] = json::array({{{"source", 0}}});
  d.gltf["materials"] = json::array({{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}});
  return d;
}

}  // namespace

TEST(GltfBadInput, RefusedWithAnImportErrorInsteadOfACrashOrWrongData) {
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path& folder)> write;
    const char* message;
  };
  // Each case writes its own files into the folder it is given and returns the path to convert.
  const Case cases[] = {
      {"20000 levels of nesting",
       [](const fs::path& folder) {
         // 20000 levels is far past the 512-level limit the expected message names.
         write_text(folder / "deep.gltf", nested_extras(20000));
         return folder / "deep.gltf";
       },
       "the JSON nests deeper than 512 levels"},
      {"20000 levels of nesting in a GLB",
       [](const fs::path& folder) { return Document::write_glb(folder / "deep.glb", nested_extras(20000), {}); },
       "the JSON nests deeper than 512 levels"},
      {"negative accessor offset",
       [](const fs::path& folder) {
         Document d = triangle();
         // Accessor 1 is the triangle's index accessor.
         d.gltf["accessors"][1]["byteOffset"] = -2;
         return d.write(folder, "model");
       },
       "accessor 1: byteOffset -2 is not a non-negative integer"},
      {"negative view offset",
       [](const fs::path& folder) {
         Document d = triangle();
         d.gltf["bufferViews"][1]["byteOffset"] = -4;
         return d.write(folder, "model");
       },
       "buffer view 1: byteOffset -4 is not a non-negative integer"},
      {"stride below the element size",
       [](const fs::path& folder) {
         Document d = triangle();
         // View 0 holds VEC3 float positions, 12 bytes per element, so a stride of 8 would make
         // elements overlap.
         d.gltf["bufferViews"][0]["byteStride"] = 8;
         return d.write(folder, "model");
       },
       "the byte stride 8 of buffer view 0 is smaller than its 12-byte elements"},
      {"grey PNG whose RGBA8 conversion is too large",
       [](const fs::path& folder) {
         Document d = triangle();
         // Expanded to RGBA8, a 16384 x 16384 image needs 16384 * 16384 * 4 = 1073741824 bytes,
         // though the file holds one grey pixel.
         d.add_image(png_declaring(16384, 16384, 1));
         return d.write(folder, "model");
       },
       "image 0: 16384x16384 pixels is too large"},
      {"PNG header beyond the decoder's limits",
       [](const fs::path& folder) {
         Document d = triangle();
         d.add_image(png_declaring(100000, 100000, 4));
         return d.write(folder, "model");
       },
       "image 0: 100000x100000 pixels is too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // test_folder() empties one folder per test, so each case starts with only its own files.
    auto model = convert_and_count(c.write(test_folder()));
    // A conversion that succeeds fails the case and has no error chain to search.
    if (model.ok()) {
      ADD_FAILURE() << "converted";
      continue;
    }
    EXPECT_NE(model.error().chain().find(c.message), std::string::npos) << model.error().chain();
  }
}

TEST(GltfBadInput, ValidFilesConvertAsTheyAreMeant) {
  struct Case {
    const char* name;
    std::function<Document()> document;
    std::function<void(const ImportedModel&)> check;
  };
  const Case cases[] = {
      {"scene that reaches node 1 but not node 0",
       [] {
         Document d;
         d.gltf["scene"] = 0;
         d.gltf["scenes"] = json::array({{{"nodes", {1}}}});
         d.gltf["nodes"] = json::array({{{"name", "outside"}, {"translation", {5, 5, 5}}}, {{"name", "inside"}}});
         return d;
       },
       [](const ImportedModel& m) {
         ASSERT_EQ(m.nodes.size(), 2u);
         EXPECT_FALSE(m.nodes[0].parent || m.nodes[0].name) << "an empty root holds the unreached place";
         EXPECT_EQ(m.nodes[0].kind, kNodeKindEmpty);
         // The unreached node keeps its place in the list but loses its 5, 5, 5 translation, its
         // name and any parent.
         EXPECT_EQ(m.nodes[0].translation, (std::array<float, 3>{0, 0, 0}));
         EXPECT_EQ(m.nodes[1].name, "inside");
       }},
      {"scene with a gap below its highest node",
       [] {
         Document d = triangle();
         d.gltf["scene"] = 0;
         d.gltf["scenes"] = json::array({{{"nodes", {0}}}});
         // Node 0's only child is node 2, so node 1 stays unreached even though it uses mesh 0,
         // and mesh 0 must be drawn by node 2 alone.
         d.gltf["nodes"] = json::array({{{"children", {2}}}, {{"mesh", 0}}, {{"mesh", 0}}});
         return d;
       },
       [](const ImportedModel& m) {
         ASSERT_EQ(m.nodes.size(), 3u);
         EXPECT_EQ(m.nodes[1].kind, kNodeKindEmpty);
         EXPECT_EQ(m.nodes[2].parent, 0u);
         ASSERT_EQ(m.mesh_instances.size(), 1u);
         EXPECT_EQ(m.mesh_instances[0].nodes, (std::vector<uint32_t>{2}));
       }},
      {"animation pointer channel",
       [] {
         Document d;
         d.gltf["nodes"] = json::array({json::object()});
         int times = d.add_floats({0, 1}, "SCALAR", 1);
         int values = d.add_floats({0, 0, 0, 1, 1, 1}, "VEC3", 3);
         d.gltf["animations"] = json::array(
             {{{"samplers", json::array({{{"input", times}, {"output", values}}})},
               {"channels", json::array({{{"sampler", 0}, {"target", {{"node", 0}, {"path", "pointer"}}}},
                                         {{"sampler", 0}, {"target", {{"node", 0}, {"path", "scale"}}}}})}}});
         return d;
       },
       [](const ImportedModel& m) {
         ASSERT_EQ(m.animations.size(), 1u);
         ASSERT_EQ(m.animations[0].channels.size(), 1u);
         EXPECT_EQ(m.animations[0].channels[0].property, kChannelScale);
       }},
      {"grey image", [] { return textured(1, {7, 9}); },
       [](const ImportedModel& m) {
         EXPECT_EQ(m.images.at(0).pixels, (std::vector<uint8_t>{7, 7, 7, 255, 9, 9, 9, 255}));
       }},
      {"grey and alpha image", [] { return textured(2, {7, 200, 9, 100}); },
       [](const ImportedModel& m) {
         EXPECT_EQ(m.images.at(0).pixels, (std::vector<uint8_t>{7, 7, 7, 200, 9, 9, 9, 100}));
       }},
      {"triangle strip", [] { return square(5, {0, 1, 2, 3}); },
       [](const ImportedModel& m) {
         MeshPrimitive expected;
         expected.positions.assign(std::begin(kCorner), std::end(kCorner));
         // A strip over 0, 1, 2, 3 covers corner sets 0, 1, 2 and 1, 2, 3; triangles() ignores
         // vertex order, so 2, 1, 3 matches either winding.
         expected.indices = {0, 1, 2, 2, 1, 3};
         EXPECT_EQ(triangles(m.meshes.at(0).at(0)), triangles(expected));
         EXPECT_EQ(m.meshes[0][0].indices.size(), 6u);
       }},
      {"triangle fan", [] { return square(6, {0, 1, 3, 2}); },
       [](const ImportedModel& m) {
         MeshPrimitive expected;
         expected.positions.assign(std::begin(kCorner), std::end(kCorner));
         // A fan over 0, 1, 3, 2 turns around index 0, giving 1, 3, 0 and 3, 2, 0.
         expected.indices = {1, 3, 0, 3, 2, 0};
         EXPECT_EQ(triangles(m.meshes.at(0).at(0)), triangles(expected));
         EXPECT_EQ(m.meshes[0][0].indices.size(), 6u);
       }},
      {"lines", [] { return square(1, {0, 1, 1, 3, 3, 2}); },
       [](const ImportedModel& m) {
         // Lines and points give no triangles, so the primitive ends up with no indices, and for
         // lines no positions either.
         EXPECT_TRUE(m.meshes.at(0).at(0).indices.empty());
         EXPECT_TRUE(m.meshes[0][0].positions.empty());
       }},
      {"points", [] { return square(0, {0, 1, 2}); },
       [](const ImportedModel& m) { EXPECT_TRUE(m.meshes.at(0).at(0).indices.empty()); }},
      {"line loop", [] { return square(2, {0, 1, 3}); },
       [](const ImportedModel& m) { EXPECT_TRUE(m.meshes.at(0).at(0).indices.empty()); }},
      {"line strip", [] { return square(3, {0, 1, 3, 2, 0, 1}); },
       [](const ImportedModel& m) { EXPECT_TRUE(m.meshes.at(0).at(0).indices.empty()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // document() builds a fresh Document on each call, written as model.gltf with an external
    // buffer.
    auto model = convert_and_count(c.document().write(test_folder(), "model"));
    if (!model.ok()) {
      ADD_FAILURE() << model.error().chain();
      continue;
    }
    c.check(*model);
  }
}

TEST(GltfBadInput, AnUnknownPrimitiveModeIsAnImportError) {
  // Mode 7 lies past the seven modes glTF defines, 0 to 6.
  auto model = convert_and_count(square(7, {0, 1, 2}).write(test_folder(), "model"));
  ASSERT_FALSE(model.ok());
  EXPECT_NE(model.error().chain().find("unknown mode 7"), std::string::npos) << model.error().chain();
}
