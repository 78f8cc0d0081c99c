/*
 * Tests the glTF importer's refusal and failure paths: URI resolution against the model folder,
 * reads that must end in an import error rather than succeed or hang, and the range, reference,
 * sparse and size checks that run before data is read. Most tests start from the fixture's
 * triangle() Document, change its JSON, write it to a fresh test_folder() and pass the path to
 * convert_and_count. Each failure is checked by searching the error's chain() for an expected
 * phrase, so the phrase may sit anywhere in the chained message.
 */
#include <gtest/gtest.h>

#include <functional>

#include "assets/gltf_model.hpp"
#include "assets/gltf_uri.hpp"
#include "gltf_fixture.hpp"
#include "../common/unwritten_fifo.hpp"

using namespace gltf_fixture;

namespace {

// Searches the whole chained text, so both the outer 'Failed to import glTF model' context and an
// inner cause such as 'refusing to read' can be matched.
bool mentions(const Error& error, const std::string& text) { return error.chain().find(text) != std::string::npos; }

// A 1 x 1 PNG, written by hand: signature, IHDR, one IDAT (stored zlib block), IEND.
std::vector<uint8_t> tiny_png() {
  return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
          0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53,
          0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08, 0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00,
          0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xDD, 0x8D, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E,
          0x44, 0xAE, 0x42, 0x60, 0x82};
}

}  // namespace

TEST(ResolveModelUri, AcceptsOnlyRelativePathsInsideTheFolder) {
  auto folder = test_folder();
  for (const char* uri : {"a.bin", "sub/a.bin", "./a.bin", "sub/./b.png", "with space.bin"}) {
    auto path = resolve_model_uri(folder, uri);
    ASSERT_TRUE(path.ok()) << uri << ": " << path.error().message;
    // No normalisation is expected: './a.bin' and 'sub/./b.png' must come back as folder / uri
    // exactly as written, and a space stays a plain space.
    EXPECT_EQ(*path, folder / uri);
  }
  // Each '..' form shown is refused, even 'sub/../a.bin', which would land back inside the folder;
  // absolute, UNC, drive-letter, backslash and scheme-prefixed URIs, including data URIs, are
  // refused too.
  for (const char* uri : {"", "/etc/passwd", "\\\\server\\share\\a.bin", "../a.bin", "sub/../../a.bin", "sub/../a.bin",
                          "..", "..\\a.bin", "http://example.com/a.bin", "file:///etc/passwd", "C:/a.bin",
                          "data:text/plain;base64,AAAA"}) {
    auto path = resolve_model_uri(folder, uri);
    ASSERT_FALSE(path.ok()) << uri;
    // Every refusal must carry 'refusing to read'; the import tests below look for the same phrase
    // through the error chain.
    EXPECT_NE(path.error().message.find("refusing to read"), std::string::npos) << path.error().message;
  }
}

TEST(ResolveModelUri, RefusesALinkThatLeadsOutOfTheFolder) {
  auto folder = test_folder();
  std::filesystem::create_directories(folder / "model");
  std::filesystem::create_directories(folder / "elsewhere");
  write_text(folder / "elsewhere" / "a.bin", "x");
  // The link lies inside model/ but points at a sibling folder, so the same file is refused
  // through the link yet accepted when the base folder itself contains elsewhere/; the check must
  // follow the link, not compare path text.
  std::filesystem::create_directory_symlink(folder / "elsewhere", folder / "model" / "link");
  EXPECT_FALSE(resolve_model_uri(folder / "model", "link/a.bin").ok());
  EXPECT_TRUE(resolve_model_uri(folder, "elsewhere/a.bin").ok());
}

TEST(GltfImport, RefusedUrisAreImportErrorsEvenWhenTheFileExists) {
  struct Case {
    const char* name;
    std::function<std::string(const std::filesystem::path& outside)> uri;
    bool image;
  };
  // Buffer cases cover parent, absolute and file-scheme URIs; image cases cover parent and
  // absolute ones.
  for (const Case& c : {
           Case{"parent buffer", [](auto&) { return std::string("../outside.bin"); }, false},
           Case{"absolute buffer", [](auto& outside) { return (outside / "outside.bin").string(); }, false},
           Case{"file scheme buffer", [](auto& outside) { return "file://" + (outside / "outside.bin").string(); }, false},
           Case{"parent image", [](auto&) { return std::string("../outside.png"); }, true},
           Case{"absolute image", [](auto& outside) { return (outside / "outside.png").string(); }, true},
       }) {
    SCOPED_TRACE(c.name);
    auto outside = test_folder();
    // The model sits one level below outside, so '../outside.bin' and '../outside.png' name files
    // that really exist.
    auto folder = outside / "model";
    Document d = triangle();
    // Both outside files are written for real, so a failure can only come from the refusal, not
    // from a missing file.
    write_bytes(outside / "outside.bin", d.bin.data(), d.bin.size());
    auto png = tiny_png();
    write_bytes(outside / "outside.png", png.data(), png.size());

    std::filesystem::path path;
    if (c.image) {
      d.gltf["images"] = json::array({{{"uri", c.uri(outside)}}});
      path = d.write(folder, "model");
    } else {
      // Only the JSON is written here, so the buffer entry keeps the outside URI and the only file
      // holding those bytes is the one outside the model folder.
      json document = d.gltf;
      document["buffers"] = json::array({{{"byteLength", d.bin.size()}, {"uri", c.uri(outside)}}});
      path = folder / "model.gltf";
      write_text(path, document.dump());
    }
    auto model = convert_and_count(path);
    ASSERT_FALSE(model.ok());
    EXPECT_TRUE(mentions(model.error(), "refusing to read")) << model.error().chain();
  }
}

TEST(GltfImport, ReadsFilesFromSubfoldersAndFromTheWorkingDirectory) {
  auto folder = test_folder();
  Document d = triangle();
  json document = d.gltf;
  // The '%20' in the URI must be decoded to a space to find 'mesh data.bin' in the data subfolder.
  document["buffers"] = json::array({{{"byteLength", d.bin.size()}, {"uri", "data/mesh%20data.bin"}}});
  write_bytes(folder / "data" / "mesh data.bin", d.bin.data(), d.bin.size());
  write_text(folder / "model.gltf", document.dump());
  auto model = convert_and_count(folder / "model.gltf");
  ASSERT_TRUE(model.ok()) << model.error().chain();
  // The triangle's three positions must survive the conversion.
  EXPECT_EQ(model->meshes.at(0).at(0).positions.size(), 3u);

  // A bare file name resolves its URIs against the working directory.
  auto previous = std::filesystem::current_path();
  // The working directory is restored before any assertion runs, so a failure cannot leave later
  // tests running inside this folder.
  std::filesystem::current_path(folder);
  auto bare = convert_and_count("model.gltf");
  std::filesystem::current_path(previous);
  ASSERT_TRUE(bare.ok()) << bare.error().chain();
}

TEST(GltfImport, UnreadableFilesAreImportErrors) {
  auto folder = test_folder();
  Document d = triangle();
  auto glb = d.write(folder, "whole", Storage::Glb);
  std::string bytes;
  {
    std::ifstream file(glb, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), {});
  }
  // Dropping the last 8 bytes leaves a GLB cut short before its end.
  write_text(folder / "cut.glb", bytes.substr(0, bytes.size() - 8));
  write_text(folder / "empty.gltf", "");
  // The JSON stops inside the meshes array, so parsing fails.
  write_text(folder / "broken.gltf", "{\"asset\": {\"version\": \"2.0\"}, \"meshes\": [");
  Document missing_bin = triangle();
  auto missing = missing_bin.write(folder, "missing");
  // write(folder, "missing") put missing.bin next to the model; removing it leaves a model whose
  // buffer file is absent.
  std::filesystem::remove(folder / "missing.bin");
  Document missing_image;
  missing_image.gltf["images"] = json::array({{{"uri", "nowhere.png"}}});
  Document not_an_image;
  not_an_image.gltf["images"] = json::array({{{"uri", "text.png"}}});
  // A .png name over plain text, so this image must fail at decoding, not at opening.
  write_text(folder / "text.png", "not a picture");
  // One FIFO that nobody writes to, named as the model, as its buffer and as an image.
  const UnwrittenFifo pipe(folder / "pipe");
  Document pipe_bin = triangle();
  pipe_bin.gltf["buffers"] = json::array({{{"byteLength", pipe_bin.bin.size()}, {"uri", "pipe"}}});
  write_text(folder / "pipe_bin.gltf", pipe_bin.gltf.dump());
  Document pipe_image;
  pipe_image.gltf["images"] = json::array({{{"uri", "pipe"}}});

  // Besides the prepared files, the list holds a path that does not exist and the folder itself,
  // which must fail as a directory.
  for (const std::filesystem::path& path :
       {folder / "nothing.gltf", std::filesystem::path(folder), folder / "cut.glb", folder / "empty.gltf",
        folder / "broken.gltf", missing, missing_image.write(folder, "missing_image"),
        not_an_image.write(folder, "not_an_image"), pipe.path, folder / "pipe_bin.gltf",
        pipe_image.write(folder, "pipe_image")}) {
    // Result needs a starting value; if the lambda never assigns, the placeholder lacks the
    // 'Failed to import' text and the check below still fails.
    Result<ImportedModel> model = Error("not run");
    // No writer ever opens the FIFO, so a read of it could block; every path runs under
    // returns_without_waiting, not only the pipe ones.
    EXPECT_TRUE(pipe.returns_without_waiting([&] { model = convert_and_count(path); })) << path;
    ASSERT_FALSE(model.ok()) << path;
    // The outer message must name the exact path given, whether it is a file, a directory or a
    // FIFO.
    EXPECT_TRUE(mentions(model.error(), "Failed to import glTF model " + path.string())) << model.error().chain();
  }
}

TEST(GltfImport, RangesAndReferencesAreCheckedBeforeReading) {
  struct Case {
    const char* name;
    std::function<void(Document&)> change;
    const char* message;
  };
  // Each case breaks one thing in the triangle. The wrapping offset makes offset plus length
  // overflow 64 bits yet must give the same past-end message as a plainly over-long view, and a
  // count of 1 << 61 times any element of 8 bytes or more exceeds 64 bits and must be caught as
  // too large.
  const Case cases[] = {
      {"view past buffer", [](Document& d) { d.gltf["bufferViews"][0]["byteLength"] = 4096; },
       "buffer view 0 reaches past the end of buffer 0"},
      {"view offset wraps",
       [](Document& d) { d.gltf["bufferViews"][0]["byteOffset"] = uint64_t{0xFFFFFFFFFFFFFFF0u}; },
       "buffer view 0 reaches past the end of buffer 0"},
      {"view names no buffer", [](Document& d) { d.gltf["bufferViews"][0]["buffer"] = 3; },
       "names buffer 3, which does not exist"},
      {"accessor past view", [](Document& d) { d.gltf["accessors"][0]["count"] = 4; },
       "accessor 0 reaches past the end of buffer view 0"},
      {"accessor offset", [](Document& d) { d.gltf["accessors"][0]["byteOffset"] = 4; },
       "accessor 0 reaches past the end of buffer view 0"},
      {"stride", [](Document& d) { d.gltf["bufferViews"][0]["byteStride"] = 16; },
       "accessor 0 reaches past the end of buffer view 0"},
      {"huge count", [](Document& d) { d.gltf["accessors"][0]["count"] = uint64_t{1} << 61; }, "is too large"},
      {"accessor names no view", [](Document& d) { d.gltf["accessors"][1]["bufferView"] = 9; },
       "invalid bufferView"},
      {"position type", [](Document& d) { d.gltf["accessors"][0]["type"] = "VEC2"; }, "accessor 0 is VEC2, not VEC3"},
      {"position components", [](Document& d) { d.gltf["accessors"][0]["componentType"] = kUnsignedShort; },
       "accessor 0 has the unsupported component type 5123"},
      {"index components", [](Document& d) { d.gltf["accessors"][1]["componentType"] = kShort; },
       "unsupported component type 5122"},
      {"attribute accessor", [](Document& d) { d.gltf["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = 7; },
       "attribute NORMAL names accessor 7, which does not exist"},
      {"material", [](Document& d) { d.gltf["meshes"][0]["primitives"][0]["material"] = 0; },
       "material 0 does not exist"},
      {"scene", [](Document& d) { d.gltf["scene"] = 1; }, "scene 1 does not exist"},
      {"scene root",
       [](Document& d) {
         // Node 0 exists and node 1 does not, so only the second scene root is at fault.
         d.gltf["scenes"] = json::array({{{"nodes", {0, 1}}}});
         d.gltf["nodes"] = json::array({json::object()});
       },
       "names node 1, which does not exist"},
      {"node child", [](Document& d) { d.gltf["nodes"] = json::array({{{"children", {5}}}}); },
       "names child 5, which does not exist"},
      {"node mesh", [](Document& d) { d.gltf["nodes"] = json::array({{{"mesh", 1}}}); },
       "names mesh 1, which does not exist"},
      {"node camera", [](Document& d) { d.gltf["nodes"] = json::array({{{"camera", 0}}}); },
       "names camera 0, which does not exist"},
      {"node matrix", [](Document& d) { d.gltf["nodes"] = json::array({{{"matrix", {1, 0, 0}}}}); },
       "a matrix has 16 numbers"},
      {"texture source",
       [](Document& d) { d.gltf["textures"] = json::array({{{"source", 0}}}); },
       "names image 0, which does not exist"},
      {"material texture",
       [](Document& d) {
         d.gltf["materials"] = json::array({{{"normalTexture", {{"index", 2}}}}});
       },
       "names texture 2, which does not exist"},
      {"image view past buffer",
       [](Document& d) {
         // Images read buffer data through a view, so this case checks the view range on the image
         // path rather than the accessor path.
         d.gltf["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", 8}, {"byteLength", 1000}});
         d.gltf["images"] = json::array({{{"bufferView", 2}, {"mimeType", "image/png"}}});
       },
       "buffer view 2 lies outside its buffer"},
      {"animation sampler",
       [](Document& d) {
         // One node and one sampler exist, so the only fault is the channel naming sampler 1.
         d.gltf["nodes"] = json::array({json::object()});
         d.gltf["animations"] = json::array(
             {{{"channels", json::array({{{"sampler", 1}, {"target", {{"node", 0}, {"path", "scale"}}}}})},
               {"samplers", json::array({{{"input", 0}, {"output", 0}}})}}});
       },
       "names sampler 1, which does not exist"},
      {"animation target",
       [](Document& d) {
         // Sampler 0 exists, so the only fault left is the target node 4.
         d.gltf["animations"] = json::array(
             {{{"channels", json::array({{{"sampler", 0}, {"target", {{"node", 4}, {"path", "scale"}}}}})},
               {"samplers", json::array({{{"input", 0}, {"output", 0}}})}}});
       },
       "targets node 4, which does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document d = triangle();
    c.change(d);
    // Every case must fail for both the external .bin and the GLB layout, so the checks cannot
    // depend on where the buffer bytes are stored.
    for (Storage storage : {Storage::ExternalBin, Storage::Glb}) {
      auto model = convert_and_count(d.write(test_folder(), "model", storage));
      ASSERT_FALSE(model.ok());
      EXPECT_TRUE(mentions(model.error(), c.message)) << model.error().chain();
    }
  }
}

TEST(GltfImport, SparseStorageIsChecked) {
  struct Case {
    const char* name;
    int count;
    std::vector<uint16_t> indices;
    int values_offset;
    const char* message;
  };
  // The triangle's position accessor has count 3, which sets the bounds the messages print.
  for (const Case& c : {
           Case{"index past count", 1, {3}, 0, "sparse index 3 is not below the count 3"},
           Case{"count above accessor count", 4, {0, 1, 2, 0}, 0, "sparse count 4 is not between 1 and 3"},
           Case{"zero count", 0, {0}, 0, "sparse count 0 is not between 1 and 3"},
           Case{"indices view too short", 3, {0}, 0, "sparse indices reach past the end of buffer view"},
           Case{"values past view", 2, {0, 1}, 8, "sparse values reach past the end of buffer view"},
       }) {
    SCOPED_TRACE(c.name);
    Document d = triangle();
    // Sparse indices are unsigned shorts of 2 bytes; 'indices view too short' declares 3 entries,
    // 6 bytes, over a view holding one 2-byte index.
    int indices = d.add_view(c.indices);
    // Six floats make 24 bytes, room for exactly two VEC3 values; with byteOffset 8 the two values
    // reach byte 32, past the view.
    int values = d.add_view(std::vector<float>{5, 5, 5, 6, 6, 6});
    d.gltf["accessors"][0]["sparse"] = {{"count", c.count},
                                        {"indices", {{"bufferView", indices}, {"componentType", kUnsignedShort}}},
                                        {"values", {{"bufferView", values}, {"byteOffset", c.values_offset}}}};
    auto model = convert_and_count(d.write(test_folder(), "model"));
    ASSERT_FALSE(model.ok());
    EXPECT_TRUE(mentions(model.error(), c.message)) << model.error().chain();
  }
}

TEST(GltfImport, ImagesAndAccessorsBeyondTheLimitsAreImportErrors) {
  struct Case {
    const char* name;
    std::function<void(Document&)> change;
    const char* message;
  };
  // The BMP header is refused by format, not by decoding. The corrupt PNG loses its last 20 bytes
  // and only the 'image 0:' prefix is checked, so any decoder message passes.
  const Case cases[] = {
      {"wide image", [](Document& d) { d.add_image(encode_png(20000, 1, 1, 8, std::vector<uint8_t>(20000))); },
       "image 0: 20000x1 pixels is too large"},
      {"not png or jpeg",
       [](Document& d) { d.add_image({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}, "image/bmp"); },
       "image 0: only PNG and JPEG images are read"},
      {"corrupt png",
       [](Document& d) {
         auto png = encode_png(2, 2, 3, 8, std::vector<uint8_t>(12, 7));
         png.resize(png.size() - 20);
         d.add_image(png);
       },
       "image 0:"},
      {"zero-filled accessor",
       [](Document& d) {
         // This accessor has no bufferView and one sparse value, yet its count of 1 << 21, printed
         // as 2097152, must still hit the size limit.
         d.gltf["accessors"][0] = {{"componentType", kFloat},
                                   {"count", 1 << 21},
                                   {"type", "VEC3"},
                                   {"sparse",
                                    {{"count", 1},
                                     {"indices", {{"bufferView", 1}, {"componentType", kUnsignedShort}}},
                                     {"values", {{"bufferView", 0}}}}}};
       },
       "accessor 0 with 2097152 elements is too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document d = triangle();
    c.change(d);
    // These cases are written only with the default external .bin layout.
    auto model = convert_and_count(d.write(test_folder(), "model"));
    ASSERT_FALSE(model.ok());
    EXPECT_TRUE(mentions(model.error(), c.message)) << model.error().chain();
  }
}
