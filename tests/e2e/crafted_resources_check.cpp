// Loads one baked model again and again through the renderer, each time with
// one of its resources edited and resealed as a stranger could: textures the
// device cannot hold or sample, textures whose copies need more than 4-byte
// alignment, mesh indices and meshlets that reach past the vertices, a scene
// entry naming a node the scene lacks. Each must be refused with the key and
// the cause, or load cleanly; the validation layer watches every load. Ends
// with the oversized texture in place for the player's own run.
//   crafted_resources_check <bake_model>
#include "assets/lz4_unpack.hpp"
#include "assets/resource_envelope.hpp"
#include "assets/resource_store.hpp"
#include "assets/resource_writer.hpp"
#include "assets/scene_resource.hpp"
#include "mesh_data.h"
#include "model/load_model.hpp"
#include "renderer/renderer.hpp"

#include "check_support.hpp"

#include <SDL.h>
#include <stb_image_write.h>
#include <vulkan/vulkan_core.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char* kModel = "crafted";
const std::string kMeshKey = "crafted.gltf:[Mesh 1/1, Prim 1/1]";
const std::string kTextureKey = "crafted.gltf:[Texture 1/1]";
const std::string kSceneKey = "crafted.gltf";

// One triangle (3 vertices, 16-bit indices) with one material whose base
// colour is an 8 x 8 image.
void write_model() {
  const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const uint16_t indices[] = {0, 1, 2, 0};
  std::vector<uint8_t> bytes(sizeof positions + sizeof indices);
  std::memcpy(bytes.data(), positions, sizeof positions);
  std::memcpy(bytes.data() + sizeof positions, indices, sizeof indices);
  write_file(std::string(kModel) + ".bin", bytes.data(), bytes.size());
  uint8_t texels[8 * 8 * 4];
  for (int i = 0; i < 8 * 8 * 4; ++i) texels[i] = uint8_t(i * 7);
  stbi_write_png((std::string(kModel) + ".png").c_str(), 8, 8, 4, texels, 8 * 4);
  const std::string json = R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
    "nodes": [{"mesh": 0}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "material": 0}]}],
    "buffers": [{"uri": "crafted.bin", "byteLength": 44}],
    "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 6}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
                  {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}],
    "images": [{"uri": "crafted.png"}], "textures": [{"source": 0}],
    "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}]}
)";
  write_file(std::string(kModel) + ".gltf", json.data(), json.size());
}

// The payload of a resource file, and the file again with another payload
// under the same header (its stamp kept), resealed.
std::vector<uint8_t> payload_of(const std::vector<uint8_t>& file) {
  const ByteSpan payload = *envelope_payload(file);
  return {payload.begin(), payload.end()};
}

std::vector<uint8_t> with_payload(const std::vector<uint8_t>& file, const std::string& key,
                                  const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out(file.begin(), file.begin() + kResourceHeaderSize);
  const uint32_t size = static_cast<uint32_t>(payload.size());
  std::memcpy(out.data() + offsetof(ResourceHeader, payload_size), &size, sizeof size);
  out.insert(out.end(), payload.begin(), payload.end());
  reseal_resource(out, key);
  return out;
}

struct MeshParts {
  MeshHeader header;
  std::vector<uint8_t> data;
};

MeshParts unpack_mesh(const std::vector<uint8_t>& file) {
  const std::vector<uint8_t> payload = payload_of(file);
  MeshParts parts;
  std::memcpy(&parts.header, payload.data(), sizeof parts.header);
  parts.data.resize(parts.header.unpacked_size);
  if (!unpack_lz4_payload<MeshHeader>(payload, parts.data).ok()) std::abort();
  return parts;
}

std::vector<uint8_t> mesh_file(const std::vector<uint8_t>& original, const MeshParts& parts) {
  return with_payload(original, kMeshKey, *encode_mesh_payload(parts.header, parts.data));
}

// An 8 x 8 texture of `format` with 4 levels whose level sizes are `level_bytes`.
std::vector<uint8_t> texture_file(const std::vector<uint8_t>& original, uint32_t format,
                                  std::initializer_list<uint32_t> level_bytes) {
  TextureHeader header{};
  header.width = 8;
  header.height = 8;
  header.format = format;
  uint32_t offset = 0;
  for (uint32_t bytes : level_bytes) {
    header.mips[header.mip_count++].offset = offset;
    offset += bytes;
  }
  const std::vector<uint8_t> texels(offset, 0x3C);
  return with_payload(original, kTextureKey, *encode_texture_payload(header, texels));
}

std::vector<uint8_t> edited_texture_header(const std::vector<uint8_t>& original,
                                           const std::function<void(TextureHeader&)>& edit) {
  std::vector<uint8_t> file = original;
  TextureHeader header;
  std::memcpy(&header, file.data() + kResourceHeaderSize, sizeof header);
  edit(header);
  std::memcpy(file.data() + kResourceHeaderSize, &header, sizeof header);
  reseal_resource(file, kTextureKey);
  return file;
}

struct Case {
  const char* what;
  std::map<std::string, std::vector<uint8_t>> files;  // key -> the file put in its place
  // Empty: the load must succeed; else a text its error chain must hold.
  std::vector<std::string> refusal;
  bool device_may_refuse = false;  // a format the device need not offer
};

std::map<std::string, int> live_counts(const Renderer& renderer) {
  std::map<std::string, int> counts;
  for (const LiveAllocation& live : renderer.allocator->book.live_allocations()) ++counts[live.name];
  return counts;
}

void run_case(Renderer& renderer, const Case& c, const std::map<std::string, std::vector<uint8_t>>& pristine) {
  for (const auto& [key, bytes] : c.files) write_file(resource_path(key), bytes.data(), bytes.size());
  const auto before = live_counts(renderer);
  const Result<void> loaded = load_model(renderer, std::string(kModel) + ".gltf");
  const std::string chain = loaded.ok() ? "" : loaded.error().chain();
  std::printf("%s: %s\n", c.what, loaded.ok() ? "loaded" : chain.c_str());
  if (c.refusal.empty()) {
    const bool refused_by_device =
        c.device_may_refuse && chain.find("cannot be shown on this device") != std::string::npos;
    check(loaded.ok() || refused_by_device, std::string(c.what) + " loads: " + chain);
  } else {
    check(!loaded.ok(), std::string(c.what) + " is refused");
    for (const std::string& text : c.refusal) {
      check(chain.find(text) != std::string::npos, std::string(c.what) + ": the error says \"" + text + "\"");
    }
    check(live_counts(renderer) == before, std::string(c.what) + ": the refused load leaves nothing behind");
  }
  for (const auto& [key, bytes] : pristine) write_file(resource_path(key), bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  write_model();
  const std::string bake = std::string(argv[1]) + " " + kModel + ".gltf res >/dev/null";
  if (std::system(bake.c_str()) != 0) {
    std::fprintf(stderr, "FAIL: baking the test model\n");
    return 1;
  }
  std::map<std::string, std::vector<uint8_t>> pristine;
  for (const std::string& key : {kMeshKey, kTextureKey, kSceneKey}) pristine[key] = read_file(resource_path(key));
  const std::vector<uint8_t>& mesh = pristine[kMeshKey];
  const std::vector<uint8_t>& texture = pristine[kTextureKey];
  const MeshParts baked = unpack_mesh(mesh);

  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 2;
  SDL_Window* window = SDL_CreateWindow("crafted resources", 0, 0, 320, 240, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
  auto created = create_renderer(window, RendererOptions{});
  if (!created) {
    std::fprintf(stderr, "FAIL: %s\n", created.error().chain().c_str());
    return 1;
  }
  Renderer& renderer = **created;

  // The mesh data padded to 1,044 bytes: the texture after it starts 4 bytes
  // past a multiple of 8 and 16 unless its region is aligned for its blocks.
  MeshParts padded = baked;
  padded.data.resize(1044, 0);
  padded.header.unpacked_size = 1044;

  MeshParts short_vertices = baked;  // a 16-bit index naming vertex 3 of 3
  std::memcpy(short_vertices.data.data() + short_vertices.header.index_offset + 4, "\x03\x00", 2);

  MeshParts wide_index = baked;  // 32-bit indices 0, 1, 0x40000000 after the data
  {
    const uint32_t indices[] = {0, 1, 0x40000000u};
    wide_index.header.index_format = 2;
    wide_index.header.index_offset = static_cast<uint32_t>((wide_index.data.size() + 3) / 4 * 4);
    wide_index.data.resize(wide_index.header.index_offset + sizeof indices);
    std::memcpy(wide_index.data.data() + wide_index.header.index_offset, indices, sizeof indices);
  }

  MeshParts far_meshlet = baked;  // the first meshlet's vertices start at reference 0x3FFFFFFF
  {
    const uint32_t offset = 0x3FFFFFFFu;
    std::memcpy(far_meshlet.data.data() + far_meshlet.header.meshlet_offset, &offset, sizeof offset);
  }

  std::vector<uint8_t> scene = pristine[kSceneKey];
  {
    const ByteSpan payload = *scene_payload(scene);
    const size_t entry = kResourceHeaderSize + scene_header(payload).sections[2].offset;
    const uint32_t node = 1000;
    std::memcpy(scene.data() + entry, &node, sizeof node);
    reseal_resource(scene, kSceneKey);
  }

  const std::vector<uint8_t> too_wide = edited_texture_header(texture, [](TextureHeader& h) {
    h.width = 20000;
    h.height = 1;
    h.mip_count = 1;
    h.unpacked_size = 20000 * 4;
  });

  const Case cases[] = {
      {"the baked model", {}, {}},
      {"a texture 0 texels wide",
       {{kTextureKey, edited_texture_header(texture, [](TextureHeader& h) { h.width = 0; })}},
       {"Resource crafted.gltf:[Texture 1/1]", "a texture of 0x8 texels has no texels"}},
      {"a texture 20000 texels wide",
       {{kTextureKey, too_wide}},
       {"Resource crafted.gltf:[Texture 1/1] cannot be shown on this device",
        "a texture of 20000x1 texels is larger than the device's largest image"}},
      {"a texture of a format the device cannot sample",
       {{kTextureKey,
         edited_texture_header(texture, [](TextureHeader& h) { h.format = VK_FORMAT_R8G8B8A8_USCALED; })}},
       {"Resource crafted.gltf:[Texture 1/1] cannot be shown on this device",
        "cannot copy into, sample and filter images of texture format 39"}},
      {"a half-float texture after a mesh of 1,044 bytes",
       {{kMeshKey, mesh_file(mesh, padded)},
        {kTextureKey, texture_file(texture, VK_FORMAT_R16G16B16A16_SFLOAT, {512, 128, 32, 8})}},
       {}},
      {"a BC1 texture after a mesh of 1,044 bytes",
       {{kMeshKey, mesh_file(mesh, padded)}, {kTextureKey, texture_file(texture, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, {32, 8, 8, 8})}},
       {},
       true},
      {"a 16-bit index past the vertices",
       {{kMeshKey, mesh_file(mesh, short_vertices)}},
       {"Resource crafted.gltf:[Mesh 1/1, Prim 1/1] is damaged", "index 2 names vertex 3, but the primitive has 3"}},
      {"a 32-bit index of 0x40000000",
       {{kMeshKey, mesh_file(mesh, wide_index)}},
       {"Resource crafted.gltf:[Mesh 1/1, Prim 1/1] is damaged", "index 2 names vertex 1073741824"}},
      {"a meshlet whose vertices start at reference 0x3FFFFFFF",
       {{kMeshKey, mesh_file(mesh, far_meshlet)}},
       {"Resource crafted.gltf:[Mesh 1/1, Prim 1/1] is damaged", "meshlet 0 takes the vertex references 1073741823"}},
      {"a scene entry naming node 1000",
       {{kSceneKey, scene}},
       {"Cannot load the scene of crafted.gltf", "names node 1000, beyond the 1 nodes of the scene"}},
      {"a scene shorter than its header",
       {{kSceneKey, with_payload(pristine[kSceneKey], kSceneKey, std::vector<uint8_t>(8, 0))}},
       {"Cannot load the scene of crafted.gltf", "Insufficient data for scene header"}},
  };
  for (const Case& c : cases) run_case(renderer, c, pristine);

  destroy_renderer(renderer);
  release_renderer(renderer);
  created->reset();
  SDL_DestroyWindow(window);
  SDL_Quit();
  write_file(resource_path(kTextureKey), too_wide.data(), too_wide.size());
  if (failures == 0) std::printf("crafted resources: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
