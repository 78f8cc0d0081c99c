// Loads one baked model again and again through the renderer, each time with
// one of its resources edited and resealed as a stranger could: textures the
// device cannot hold or sample, textures whose copies need more than 4-byte
// alignment, mesh indices and meshlets that reach past the vertices, a scene
// entry naming a node the scene lacks, meshlet data off its alignment. Each
// must be refused with the key and the cause, or load cleanly; the validation
// layer watches every load. Valid files no baker of ours writes (keys out of
// time order, a 16-bit colour texture, 8-bit indices) must draw as their
// plain twins. Ends with the oversized texture in place for the player's own
// run.
//   crafted_resources_check <bake_model>
#include "assets/lz4_unpack.hpp"
#include "assets/resource_envelope.hpp"
#include "assets/resource_store.hpp"
#include "assets/resource_writer.hpp"
#include "assets/scene_resource.hpp"
#include "mesh_data.h"
#include "main/app_state.hpp"
#include "main/frame_update.hpp"
#include "model/load_model.hpp"
#include "renderer/draw_data.hpp"
#include "renderer/frame_recording.hpp"
#include "renderer/renderer.hpp"

#include "check_support.hpp"
#include "window_capture.hpp"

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
#include <thread>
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

// A few frames of the loaded model at music time 0, through the orbit camera,
// without the overlay; then what the window shows.
Picture draw_picture(Renderer& renderer, SDL_Window* window) {
  AppState state;
  state.window = window;
  const VkQueue queue = frame_queue(renderer);
  const uint32_t slots = static_cast<uint32_t>(renderer.frame_fences.size());
  for (uint32_t frame = 0; frame < slots + 1; ++frame) {
    const uint32_t slot = frame % slots;
    const std::optional<uint32_t> image = acquire_frame_image(renderer, queue, slot);
    if (!image) {
      check(recreate_swapchain(renderer, 320, 240).ok(), "the swapchain is made again");
      continue;
    }
    const PreparedFrame prepared = prepare_frame(state, renderer, 0.0f);
    SlotWriter writer = frame_slot_writer(renderer, slot);
    write_frame_constants(writer, prepared.constants, renderer.model.materials);
    record_frame(renderer, slot, *image, renderer.frame_lists, prepared.view_projection, writer);
    if (!submit_and_present(renderer, queue, slot, *image)) {
      check(recreate_swapchain(renderer, 320, 240).ok(), "the swapchain is made again");
    }
  }
  renderer.device.vkDeviceWaitIdle(renderer.device.handle);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return capture_window(window);
}

// Loads the model with `files` in place of its resources and draws it; the
// pristine files are back on return. Empty when the load failed.
std::optional<Picture> picture_with(Renderer& renderer, SDL_Window* window, const char* what,
                                    const std::map<std::string, std::vector<uint8_t>>& files,
                                    const std::map<std::string, std::vector<uint8_t>>& pristine) {
  for (const auto& [key, bytes] : files) write_file(resource_path(key), bytes.data(), bytes.size());
  const Result<void> loaded = load_model(renderer, std::string(kModel) + ".gltf");
  std::printf("%s: %s\n", what, loaded.ok() ? "loaded" : loaded.error().chain().c_str());
  check(loaded.ok(), std::string(what) + " loads");
  std::optional<Picture> picture;
  if (loaded.ok()) picture = draw_picture(renderer, window);
  for (const auto& [key, bytes] : pristine) write_file(resource_path(key), bytes.data(), bytes.size());
  return picture;
}

int differing_pixels(const Picture& a, const Picture& b) {
  int count = 0;
  for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
    const Rgb p = a.pixels[i], q = b.pixels[i];
    count += std::abs(p.r - q.r) > 2 || std::abs(p.g - q.g) > 2 || std::abs(p.b - q.b) > 2;
  }
  return count + static_cast<int>(a.pixels.size() > b.pixels.size() ? a.pixels.size() - b.pixels.size()
                                                                     : b.pixels.size() - a.pixels.size());
}

// Both pictures were drawn and show the same thing, and `reference` shows
// the triangle at all (it differs from the clear colour of its corner).
void check_same_picture(const std::optional<Picture>& picture, const std::optional<Picture>& reference,
                        const std::string& what) {
  if (!picture || !reference) return;
  int drawn = 0;
  for (const Rgb& p : reference->pixels) {
    const Rgb corner = reference->at(0, reference->height - 1);
    drawn += p.r != corner.r || p.g != corner.g || p.b != corner.b;
  }
  check(drawn > 100, what + ": the reference shows the triangle (" + std::to_string(drawn) + " pixels)");
  const int differing = differing_pixels(*picture, *reference);
  check(differing == 0, what + " (" + std::to_string(differing) + " pixels differ)");
}

// The baked mesh with its 16-bit indices rewritten as 8-bit ones in place.
MeshParts with_eight_bit_indices(const MeshParts& baked, uint32_t index_count) {
  MeshParts narrow = baked;
  narrow.header.index_format = 0;
  for (uint32_t i = 0; i < index_count; ++i) {
    uint16_t index = 0;
    std::memcpy(&index, baked.data.data() + baked.header.index_offset + 2 * i, sizeof index);
    narrow.data[narrow.header.index_offset + i] = static_cast<uint8_t>(index);
  }
  return narrow;
}

// The scene as baked, with one animation moving the mesh's node along
// `times`/`values` (x, y, z per key), keys stored in the order given.
std::vector<uint8_t> scene_with_translation(const std::vector<uint8_t>& baked, const std::vector<float>& times,
                                            const std::vector<float>& values) {
  const ByteSpan payload = *scene_payload(baked);
  SceneContent content;
  const auto nodes = scene_nodes(payload);
  const auto ranges = scene_ranges(payload);
  const auto index_list = scene_index_list(payload);
  content.nodes.assign(nodes.begin(), nodes.end());
  content.ranges.assign(ranges.begin(), ranges.end());
  content.index_list.assign(index_list.begin(), index_list.end());
  AnimationRecord animation{};
  animation.channel_count = 1;
  content.animations = {animation};
  const uint32_t node = index_list[ranges[0].first];
  content.channels = {{node, kChannelTranslation, 0, static_cast<uint32_t>(times.size()), 0, 0}};
  content.key_times = times;
  content.key_values = values;
  return with_payload(baked, kSceneKey, *encode_scene_payload(content));
}

// An 8 x 8 texture of one colour in `format`, with 4 levels; `texel` holds
// one texel's bytes.
std::vector<uint8_t> solid_texture_file(const std::vector<uint8_t>& original, uint32_t format,
                                        const std::vector<uint8_t>& texel) {
  TextureHeader header{};
  header.width = 8;
  header.height = 8;
  header.format = format;
  header.mip_count = 4;
  uint32_t offset = 0;
  for (uint32_t m = 0; m < 4; ++m) {
    header.mips[m].offset = offset;
    offset += (8u >> m) * (8u >> m) * static_cast<uint32_t>(texel.size());
  }
  std::vector<uint8_t> texels;
  for (uint32_t i = 0; i < offset / texel.size(); ++i) texels.insert(texels.end(), texel.begin(), texel.end());
  return with_payload(original, kTextureKey, *encode_texture_payload(header, texels));
}

// Valid files, stored as no baker of ours writes them, load and draw as their
// plain twins do: keys stored out of time order, a 16-bit colour texture, 8-bit
// indices, a mesh without meshlets whose unread meshlet offset is unaligned.
void check_valid_variants_draw(Renderer& renderer, SDL_Window* window,
                               const std::map<std::string, std::vector<uint8_t>>& pristine, const MeshParts& baked) {
  const std::vector<uint8_t>& scene = pristine.at(kSceneKey);
  const std::vector<uint8_t>& texture = pristine.at(kTextureKey);
  const std::vector<uint8_t>& mesh = pristine.at(kMeshKey);
  // Shown as the player shows its window: a hidden one has no picture to read.
  SDL_ShowWindow(window);
  SDL_PumpEvents();
  const auto plain = picture_with(renderer, window, "the baked model, drawn", {}, pristine);

  // At time 0, half way between the keys at -1 s and 1 s.
  const std::vector<float> from = {-1.0f, -0.5f, 0.0f}, to = {0.6f, 0.2f, 0.0f};
  std::vector<float> sorted_values = from, reversed_values = to;
  sorted_values.insert(sorted_values.end(), to.begin(), to.end());
  reversed_values.insert(reversed_values.end(), from.begin(), from.end());
  const auto sorted = picture_with(renderer, window, "a channel in time order, drawn",
                                   {{kSceneKey, scene_with_translation(scene, {-1, 1}, sorted_values)}}, pristine);
  const auto reversed =
      picture_with(renderer, window, "the channel in reverse time order, drawn",
                   {{kSceneKey, scene_with_translation(scene, {1, -1}, reversed_values)}}, pristine);
  check_same_picture(reversed, sorted, "a channel stored in reverse time order plays as the sorted one");
  if (sorted && plain) check(differing_pixels(*sorted, *plain) > 0, "the channel moves the triangle");

  // Opaque red both ways: 0xF800 in R5G6B5 is red 31 of 31.
  const auto rgba = picture_with(renderer, window, "a red R8G8B8A8 texture, drawn",
                                 {{kTextureKey, solid_texture_file(texture, VK_FORMAT_R8G8B8A8_UNORM, {255, 0, 0, 255})}},
                                 pristine);
  const auto r5g6b5 = picture_with(renderer, window, "a red R5G6B5 texture, drawn",
                                   {{kTextureKey, solid_texture_file(texture, VK_FORMAT_R5G6B5_UNORM_PACK16, {0x00, 0xF8})}},
                                   pristine);
  check_same_picture(r5g6b5, rgba, "a small R5G6B5 texture draws as its R8G8B8A8 twin");

  const auto narrow = picture_with(renderer, window, "8-bit indices, drawn",
                                   {{kMeshKey, mesh_file(mesh, with_eight_bit_indices(baked, 3))}}, pristine);
  check_same_picture(narrow, plain, "a mesh with 8-bit indices draws as its 16-bit twin");

  MeshParts without_meshlets = baked;
  without_meshlets.header.meshlet_count = 0;
  without_meshlets.header.meshlet_aux_count = 0;
  without_meshlets.header.meshlet_offset = 2;
  const auto indexed = picture_with(renderer, window, "a mesh without meshlets, its meshlet offset 2, drawn",
                                    {{kMeshKey, mesh_file(mesh, without_meshlets)}}, pristine);
  check_same_picture(indexed, plain, "a mesh without meshlets draws by its indices wherever its meshlet offset points");
}

// 8-bit indices on the mesh-shader path and through the acceleration-structure
// build (which takes only 16- and 32-bit indices), each in a renderer of its own.
void check_eight_bit_indices_on_other_paths(SDL_Window* window,
                                            const std::map<std::string, std::vector<uint8_t>>& pristine,
                                            const MeshParts& baked) {
  const std::vector<uint8_t> narrow = mesh_file(pristine.at(kMeshKey), with_eight_bit_indices(baked, 3));
  RendererOptions mesh_shaders;
  mesh_shaders.allow_mesh_shaders = true;
  RendererOptions ray_tracing;
  ray_tracing.allow_raytracing = true;
  for (const auto& [path, options] : {std::pair{"mesh shaders", mesh_shaders}, std::pair{"ray tracing", ray_tracing}}) {
    auto created = create_renderer(window, options);
    if (!created) {
      check(false, std::string("a renderer with ") + path + ": " + created.error().chain());
      continue;
    }
    Renderer& renderer = **created;
    const auto wide = picture_with(renderer, window, (std::string("16-bit indices with ") + path).c_str(), {}, pristine);
    const auto eight = picture_with(renderer, window, (std::string("8-bit indices with ") + path).c_str(),
                                    {{kMeshKey, narrow}}, pristine);
    if (eight && wide) {
      check(differing_pixels(*eight, *wide) == 0, std::string("8-bit indices draw as 16-bit ones with ") + path);
    }
    destroy_renderer(renderer);
    release_renderer(renderer);
    created->reset();
  }
}

// The mesh with its meshlet data moved 2 bytes forward, off the 4-byte words
// the mesh shader reads: refused with the resource's name before any upload.
Case misaligned_meshlet_case(const std::vector<uint8_t>& mesh, const MeshParts& baked) {
  MeshParts moved = baked;
  const uint32_t from = baked.header.meshlet_offset;
  moved.header.meshlet_offset = from - 2;
  moved.data.erase(moved.data.begin() + from - 2, moved.data.begin() + from);
  moved.header.unpacked_size -= 2;
  return {"meshlet data 2 bytes off its alignment",
          {{kMeshKey, mesh_file(mesh, moved)}},
          {"Resource crafted.gltf:[Mesh 1/1, Prim 1/1] is damaged: its mesh data is misaligned",
           "the meshlet data starts at byte " + std::to_string(from - 2) + ", which is not a multiple of 4"}};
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
  run_case(renderer, misaligned_meshlet_case(mesh, baked), pristine);
  check_valid_variants_draw(renderer, window, pristine, baked);

  destroy_renderer(renderer);
  release_renderer(renderer);
  created->reset();
  check_eight_bit_indices_on_other_paths(window, pristine, baked);
  SDL_DestroyWindow(window);
  SDL_Quit();
  write_file(resource_path(kTextureKey), too_wide.data(), too_wide.size());
  if (failures == 0) std::printf("crafted resources: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
