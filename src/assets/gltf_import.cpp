/*
 * Imports a .gltf or .glb file into a tinygltf model while confining every file it reads to the
 * model's folder. load_document reads the file and checks its JSON. It then parses with tinygltf
 * through ImportContext-backed callbacks: file access is limited to the folder, and load_image
 * checks images and, unless told to skip, decodes them. import_gltf then runs check_references
 * over every index the model holds. Each byte read, the main file first and then each referenced
 * file in read order, feeds an XXH3 stamp. The stamp is seeded with kBakedLayoutVersion and is
 * reported only when the whole import succeeds.
 */
#include "assets/gltf_import.hpp"

#include <tiny_gltf.h>

#include <stb_image.h>
#include <xxhash.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/gltf_json_check.hpp"
#include "assets/gltf_uri.hpp"
#include "assets/resource_formats.hpp"
#include "common/file_read.hpp"

namespace {

// Larger images than these cannot become textures; refusing them keeps a
// hostile header from asking the decoder for gigabytes. The byte limit holds
// for the decoded pixels and for their RGBA8 conversion, whichever is larger.
constexpr uint32_t kMaxImageDimension = 16384;
// 2^28 bytes is 256 MiB. 8192 × 8192 RGBA8 is exactly this limit and passes, while 16384 × 16384
// RGBA8 needs 1 GiB and fails even though both sides are within the dimension limit.
constexpr size_t kMaxImageBytes = size_t{1} << 28;

// All callbacks share this through tinygltf's void* user pointer; load_document fills it before
// parsing starts.
struct ImportContext {
  std::filesystem::path folder;
  std::string folder_prefix;  // the folder as tinygltf joins it to a URI
  const tinygltf::Model* document = nullptr;
  ImageDecoding decoding = ImageDecoding::Decode;
  std::vector<bool> images_read;  // by image index: the loader was handed the image's bytes
  std::optional<Error> refusal;  // the first refused URI, reported instead of tinygltf's "not found"
  XXH3_state_t* stamp = nullptr;  // every byte read, see import_gltf
};

// Hashing the length before the bytes keeps file boundaries in the stamp, so "ab" then "c" differs
// from "a" then "bc".
void add_to_stamp(XXH3_state_t* stamp, const std::vector<unsigned char>& bytes) {
  const uint64_t length = bytes.size();
  XXH3_64bits_update(stamp, &length, sizeof length);
  XXH3_64bits_update(stamp, bytes.data(), bytes.size());
}

std::string text(size_t n) { return std::to_string(n); }
std::string text(int n) { return std::to_string(n); }

// tinygltf joins each URI to the base folder and, failing that, to "."; only
// the base folder is honoured, so the working directory is never searched.
Result<std::filesystem::path> uri_of(ImportContext& context, const std::string& joined) {
  // joined is folder_prefix followed by the URI, so the prefix is stripped before resolving. A
  // string without the prefix, such as the "."-joined retry, fails here without being recorded as
  // the refusal.
  if (joined.compare(0, context.folder_prefix.size(), context.folder_prefix) != 0)
    return Error("outside the model folder");
  auto resolved = resolve_model_uri(context.folder, std::string_view(joined).substr(context.folder_prefix.size()));
  // Only the first resolve failure is kept, so later failed lookups cannot replace it.
  if (!resolved.ok() && !context.refusal) context.refusal = resolved.error();
  return resolved;
}

bool file_exists(const std::string& joined, void* user) {
  auto path = uri_of(*static_cast<ImportContext*>(user), joined);
  std::error_code error;
  // The error_code overload keeps is_regular_file from throwing on a file-system error.
  return path.ok() && std::filesystem::is_regular_file(*path, error);
}

// Returns the path unchanged, so uri_of sees exactly the string tinygltf built.
std::string expand_file_path(const std::string& path, void*) { return path; }

// Sizes reach tinygltf and stb as int.
Result<std::vector<unsigned char>> read_file(const std::filesystem::path& path) {
  // Capping at INT_MAX keeps every size that reaches tinygltf or stb representable as int.
  auto bytes = read_whole_file(path, INT_MAX);
  if (!bytes.ok()) return Error("cannot read " + path.string(), Error(bytes.error().text()));
  return std::move(*bytes);
}

bool read_uri_file(std::vector<unsigned char>* out, std::string* err, const std::string& joined, void* user) {
  auto path = uri_of(*static_cast<ImportContext*>(user), joined);
  if (!path.ok()) {
    *err += path.error().message;
    return false;
  }
  auto bytes = read_file(*path);
  if (!bytes.ok()) {
    *err += bytes.error().message + ": " + bytes.error().cause->message;  // tinygltf keeps one text
    return false;
  }
  auto& context = *static_cast<ImportContext*>(user);
  // Only bytes that were actually read reach the stamp.
  add_to_stamp(context.stamp, *bytes);
  *out = std::move(*bytes);
  return true;
}

// The reader is never allowed to write files.
bool write_whole_file(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  *err += "writing is not supported";
  return false;
}

bool is_png(const unsigned char* bytes, size_t size) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return size >= 8 && std::memcmp(bytes, kSignature, 8) == 0;
}

bool is_jpeg(const unsigned char* bytes, size_t size) {
  // A JPEG starts with the FF D8 start-of-image marker followed by another marker byte FF.
  return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// tinygltf hands over a pointer into the buffer of an image's buffer view
// without checking that the view lies inside that buffer; check it here.
bool buffer_view_fits(const tinygltf::Model& document, int index) {
  if (index < 0 || static_cast<size_t>(index) >= document.bufferViews.size()) return false;
  const tinygltf::BufferView& view = document.bufferViews[index];
  if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= document.buffers.size()) return false;
  size_t end = 0;
  // byteLength is also capped at INT_MAX because the loader receives the size as int.
  return !__builtin_add_overflow(view.byteOffset, view.byteLength, &end) &&
         end <= document.buffers[view.buffer].data.size() && view.byteLength <= INT_MAX;
}

uint32_t big_endian(const unsigned char* bytes, int count) {
  uint32_t value = 0;
  // For example, bytes 00 00 01 00 give 256.
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

struct ImageExtent {
  uint32_t width = 0;
  uint32_t height = 0;
};

// The extent a PNG header declares, read here because the decoder reports an
// extent beyond its own limits as an unknown image type.
std::optional<ImageExtent> declared_extent(const unsigned char* bytes, size_t size) {
  // A PNG's IHDR chunk type sits at bytes 12–15, with width and height at 16 and 20, so 24 bytes
  // are needed. JPEGs give nullopt and are checked only after stbi_info.
  if (!is_png(bytes, size) || size < 24 || std::memcmp(bytes + 12, "IHDR", 4) != 0) return std::nullopt;
  return ImageExtent{big_endian(bytes + 16, 4), big_endian(bytes + 20, 4)};
}

bool too_large(uint32_t width, uint32_t height, size_t bytes_per_pixel) {
  // At least 4 bytes per pixel are counted for the RGBA8 conversion, while 16-bit RGBA counts 8.
  // The dimension tests run first, so the product is at most 16384² × 8 and cannot wrap a 64-bit
  // size_t.
  return width > kMaxImageDimension || height > kMaxImageDimension ||
         size_t{width} * height * std::max<size_t>(bytes_per_pixel, 4) > kMaxImageBytes;
}

std::string too_large_message(const std::string& name, uint32_t width, uint32_t height) {
  return name + ": " + text(size_t{width}) + "x" + text(size_t{height}) + " pixels is too large\n";
}

bool load_image(tinygltf::Image* image, const int index, std::string* err, std::string*, int, int,
                const unsigned char* bytes, int size, void* user) {
  auto& context = *static_cast<ImportContext*>(user);
  std::string name = "image " + text(index);
  // The view is checked before bytes is used, since bytes may point into that view.
  if (image->bufferView >= 0 && !buffer_view_fits(*context.document, image->bufferView)) {
    *err += name + ": buffer view " + text(image->bufferView) + " lies outside its buffer\n";
    return false;
  }
  if (size <= 0 || bytes == nullptr) {
    *err += name + ": no image data\n";
    return false;
  }
  if (!is_png(bytes, size) && !is_jpeg(bytes, size)) {
    *err += name + ": only PNG and JPEG images are read\n";
    return false;
  }
  // Assumes 4 bytes per pixel because the channel count is not known yet.
  if (auto declared = declared_extent(bytes, size); declared && too_large(declared->width, declared->height, 4)) {
    *err += too_large_message(name, declared->width, declared->height);
    return false;
  }
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(bytes, size, &width, &height, &channels)) {
    *err += name + ": " + stbi_failure_reason() + "\n";
    return false;
  }
  bool wide = stbi_is_16_bit_from_memory(bytes, size);
  // The refused size is computed from the file's real depth and channel count.
  int bytes_per_channel = wide ? 2 : 1;
  if (width <= 0 || height <= 0 ||
      too_large(static_cast<uint32_t>(width), static_cast<uint32_t>(height), size_t(channels) * bytes_per_channel)) {
    *err += too_large_message(name, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    return false;
  }
  if (index >= 0) {
    // images_read is marked before the Skip return, so skipped images still count as read for the
    // check in load_document.
    if (static_cast<size_t>(index) >= context.images_read.size()) context.images_read.resize(index + 1u);
    context.images_read[index] = true;
  }
  if (context.decoding == ImageDecoding::Skip) return true;
  // Asking for 0 channels keeps the file's own channel count, which is then stored in component.
  void* pixels = wide ? static_cast<void*>(stbi_load_16_from_memory(bytes, size, &width, &height, &channels, 0))
                      : static_cast<void*>(stbi_load_from_memory(bytes, size, &width, &height, &channels, 0));
  if (pixels == nullptr) {
    *err += name + ": " + stbi_failure_reason() + "\n";
    return false;
  }
  // The earlier too_large check keeps this product within kMaxImageBytes.
  size_t length = static_cast<size_t>(width) * height * channels * bytes_per_channel;
  auto* first = static_cast<const unsigned char*>(pixels);
  image->image.assign(first, first + length);
  // The pixels are copied into image->image first, so the stb buffer can be freed right away.
  stbi_image_free(pixels);
  image->width = width;
  image->height = height;
  image->component = channels;
  image->bits = 8 * bytes_per_channel;
  image->pixel_type = wide ? TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT : TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  return true;
}

bool in_range(int index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }
// -1 is the reader's value for an absent reference.
bool absent_or_in_range(int index, size_t size) { return index == -1 || in_range(index, size); }

// Checks every index other modules follow without further checks, such as node children, meshes,
// accessors, materials, textures, images and animation samplers. Conversion code relies on these
// checks. Only the first failure is reported.
Result<void> check_references(const tinygltf::Model& d) {
  if (!absent_or_in_range(d.defaultScene, d.scenes.size())) return Error("scene " + text(d.defaultScene) + " does not exist");
  for (size_t s = 0; s < d.scenes.size(); ++s)
    for (int node : d.scenes[s].nodes)
      if (!in_range(node, d.nodes.size())) return Error("scene " + text(s) + " names node " + text(node) + ", which does not exist");

  for (size_t n = 0; n < d.nodes.size(); ++n) {
    const tinygltf::Node& node = d.nodes[n];
    std::string name = "node " + text(n);
    for (int child : node.children)
      if (!in_range(child, d.nodes.size())) return Error(name + " names child " + text(child) + ", which does not exist");
    if (!absent_or_in_range(node.mesh, d.meshes.size())) return Error(name + " names mesh " + text(node.mesh) + ", which does not exist");
    if (!absent_or_in_range(node.camera, d.cameras.size())) return Error(name + " names camera " + text(node.camera) + ", which does not exist");
    // Node transform arrays must be empty or have exactly their glTF length.
    if (!node.matrix.empty() && node.matrix.size() != 16) return Error(name + ": a matrix has 16 numbers");
    if (!node.translation.empty() && node.translation.size() != 3) return Error(name + ": a translation has 3 numbers");
    if (!node.rotation.empty() && node.rotation.size() != 4) return Error(name + ": a rotation has 4 numbers");
    if (!node.scale.empty() && node.scale.size() != 3) return Error(name + ": a scale has 3 numbers");
  }

  for (size_t m = 0; m < d.meshes.size(); ++m) {
    for (size_t p = 0; p < d.meshes[m].primitives.size(); ++p) {
      const tinygltf::Primitive& primitive = d.meshes[m].primitives[p];
      std::string name = "mesh " + text(m) + " primitive " + text(p);
      for (const auto& [semantic, accessor] : primitive.attributes)
        if (!in_range(accessor, d.accessors.size()))
          return Error(name + ": attribute " + semantic + " names accessor " + text(accessor) + ", which does not exist");
      if (!absent_or_in_range(primitive.indices, d.accessors.size()))
        return Error(name + ": index accessor " + text(primitive.indices) + " does not exist");
      if (!absent_or_in_range(primitive.material, d.materials.size()))
        return Error(name + ": material " + text(primitive.material) + " does not exist");
    }
  }

  for (size_t m = 0; m < d.materials.size(); ++m) {
    const tinygltf::Material& material = d.materials[m];
    for (int texture : {material.pbrMetallicRoughness.baseColorTexture.index,
                        material.pbrMetallicRoughness.metallicRoughnessTexture.index, material.normalTexture.index})
      if (!absent_or_in_range(texture, d.textures.size()))
        return Error("material " + text(m) + " names texture " + text(texture) + ", which does not exist");
  }
  for (size_t t = 0; t < d.textures.size(); ++t)
    if (!absent_or_in_range(d.textures[t].source, d.images.size()))
      return Error("texture " + text(t) + " names image " + text(d.textures[t].source) + ", which does not exist");

  for (size_t a = 0; a < d.animations.size(); ++a) {
    const tinygltf::Animation& animation = d.animations[a];
    std::string name = "animation " + text(a);
    for (const tinygltf::AnimationChannel& channel : animation.channels) {
      if (!in_range(channel.sampler, animation.samplers.size()))
        return Error(name + " names sampler " + text(channel.sampler) + ", which does not exist");
      if (!absent_or_in_range(channel.target_node, d.nodes.size()))
        return Error(name + " targets node " + text(channel.target_node) + ", which does not exist");
    }
    for (const tinygltf::AnimationSampler& sampler : animation.samplers)
      if (!in_range(sampler.input, d.accessors.size()) || !in_range(sampler.output, d.accessors.size()))
        return Error(name + ": a sampler names an accessor that does not exist");
  }
  return {};
}

// The JSON of a .gltf file, or the JSON chunk of a GLB container (empty when
// the container is too malformed to hold one; the reader then says why).
std::string_view json_text(const std::vector<unsigned char>& bytes, bool binary) {
  const auto* chars = reinterpret_cast<const char*>(bytes.data());
  if (!binary) return {chars, bytes.size()};
  // A GLB has a 12-byte header and an 8-byte chunk header, so the JSON starts at byte 20 and its
  // length is the word at byte 12.
  if (bytes.size() < 20) return {};
  uint32_t length = 0;
  std::memcpy(&length, bytes.data() + 12, 4);
  // Comparing against size - 20 avoids overflow. For example, a 100-byte file whose chunk claims
  // 90 bytes gives 90 > 80, so the result is empty.
  if (length > bytes.size() - 20) return {};
  return {chars + 20, length};
}

Result<tinygltf::Model> load_document(const std::filesystem::path& path, ImageDecoding decoding,
                                       XXH3_state_t* stamp) {
  auto bytes = read_file(path);
  if (!bytes.ok()) return std::move(bytes).error();
  if (bytes->empty()) return Error(path.string() + " is empty");

  ImportContext context;
  context.stamp = stamp;
  // The main file's bytes enter the stamp before any file it references.
  add_to_stamp(stamp, *bytes);
  context.folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  context.folder_prefix = context.folder.string();
  // The trailing '/' matches how tinygltf joins the base folder to a URI, which uri_of depends on.
  if (context.folder_prefix.back() != '/') context.folder_prefix += '/';

  const bool binary = bytes->size() >= 4 && std::memcmp(bytes->data(), "glTF", 4) == 0;
  // The JSON is checked on its own before tinygltf parses it.
  if (auto checked = check_gltf_json(json_text(*bytes, binary)); !checked.ok()) return checked.error();

  tinygltf::Model document;
  context.document = &document;
  context.decoding = decoding;
  tinygltf::TinyGLTF reader;
  reader.SetFsCallbacks({file_exists, expand_file_path, read_uri_file, write_whole_file, &context});
  reader.SetImageLoader(load_image, &context);

  std::string error, warning;
  bool loaded = false;
  const std::string base_folder = context.folder.string();
  // Exceptions thrown during parsing are turned into the error text instead of escaping.
  try {
    unsigned int size = static_cast<unsigned int>(bytes->size());
    loaded = binary ? reader.LoadBinaryFromMemory(&document, &error, &warning, bytes->data(), size, base_folder)
                    : reader.LoadASCIIFromString(&document, &error, &warning,
                                                 reinterpret_cast<const char*>(bytes->data()), size, base_folder);
  } catch (const std::exception& exception) {
    error += exception.what();
    loaded = false;
  }
  // A refused URI takes precedence, since tinygltf would only report the file as not found.
  if (context.refusal) return *context.refusal;
  if (!loaded) return Error(error.empty() ? std::string("malformed glTF document") : error);

  // tinygltf only warns about an image file it cannot find.
  for (size_t i = 0; i < document.images.size(); ++i)
    if (i >= context.images_read.size() || !context.images_read[i])
      return Error("image " + text(i) + " could not be read" + (warning.empty() ? "" : ": " + warning));
  return document;
}

}  // namespace

Result<tinygltf::Model> import_gltf(const std::filesystem::path& path, ImageDecoding decoding,
                                    uint64_t* source_stamp) {
  // The unique_ptr frees the hash state on every return path.
  std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> stamp(XXH3_createState(), XXH3_freeState);
  // Seeding with kBakedLayoutVersion makes every stamp change when that constant changes.
  if (!stamp || XXH3_64bits_reset_withSeed(stamp.get(), kBakedLayoutVersion) != XXH_OK) {
    return Error("cannot start the model file's stamp");
  }
  auto document = load_document(path, decoding, stamp.get());
  if (!document.ok()) return std::move(document).error();
  // References are checked only after a successful parse, and the stamp is reported only after
  // both steps pass.
  if (auto checked = check_references(*document); !checked.ok()) return checked.error();
  if (source_stamp) *source_stamp = XXH3_64bits_digest(stamp.get());
  return document;
}
