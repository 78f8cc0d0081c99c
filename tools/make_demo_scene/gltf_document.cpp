/*
 * Assembles a glTF 2.0 document in memory: JSON objects go into top-level arrays, and vertex,
 * index and key data go into one byte buffer. add_view appends bytes plus a view on them,
 * add_accessor puts an accessor over a fresh view, and add_mesh chains these for every attribute
 * of a MeshData. Each adding method returns the index that later objects refer to. write has to
 * come after every add, because it records the buffer's final length and then writes both the
 * .gltf text and the .bin bytes.
 */
#include "gltf_document.hpp"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace {

// Buffer view targets and accessor component types, as glTF numbers them.
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
constexpr int kUnsignedShort = 5123;
constexpr int kFloat = 5126;

// Truncates any existing file; a failed open or write throws.
void write_file(const std::filesystem::path& path, const void* data, size_t size) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int GltfDocument::add(const char* array, nlohmann::json object) {
  // Creates the array on first use, so arrays that are never used stay out of the document.
  if (!json.contains(array)) json[array] = nlohmann::json::array();
  json[array].push_back(std::move(object));
  return static_cast<int>(json[array].size() - 1);
}

int GltfDocument::add_view(const void* data, size_t size, int target) {
  while (bin.size() % 4 != 0) bin.push_back(0);
  nlohmann::json view = {{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", size}};
  if (target != 0) view["target"] = target;
  const auto* bytes = static_cast<const uint8_t*>(data);
  bin.insert(bin.end(), bytes, bytes + size);
  return add("bufferViews", view);
}

int GltfDocument::add_accessor(const void* data, size_t count, int component_type, const char* type, int components,
                               int component_size, int target, bool normalized) {
  // Byte length from element count: 24 VEC3 floats take 24 * 3 * 4 = 288 bytes.
  int view = add_view(data, count * components * component_size, target);
  nlohmann::json accessor = {{"bufferView", view}, {"componentType", component_type}, {"count", count}, {"type", type}};
  if (normalized) accessor["normalized"] = true;
  return add("accessors", accessor);
}

int GltfDocument::add_floats(const std::vector<float>& values, const char* type, int components) {
  // The count is in whole elements; values left over past a multiple of components are not
  // counted.
  return add_accessor(values.data(), values.size() / components, kFloat, type, components, 4);
}

int GltfDocument::add_key_times(const std::vector<float>& times) {
  int accessor = add_floats(times, "SCALAR", 1);
  // min and max are one-element arrays because the accessor is SCALAR.
  json["accessors"][accessor]["min"] = {*std::min_element(times.begin(), times.end())};
  json["accessors"][accessor]["max"] = {*std::max_element(times.begin(), times.end())};
  return accessor;
}

int GltfDocument::add_mesh(const std::string& name, const MeshData& mesh, int material) {
  size_t count = mesh.positions.size();
  int positions = add_accessor(mesh.positions.data(), count, kFloat, "VEC3", 3, 4, kArrayBuffer);
  // Position accessors carry their bounds.
  std::array<float, 3> low = mesh.positions[0], high = mesh.positions[0];
  for (const auto& p : mesh.positions)
    for (int i = 0; i < 3; ++i) low[i] = std::min(low[i], p[i]), high[i] = std::max(high[i], p[i]);
  json["accessors"][positions]["min"] = low;
  json["accessors"][positions]["max"] = high;
  int normals = add_accessor(mesh.normals.data(), count, kFloat, "VEC3", 3, 4, kArrayBuffer);
  int tangents = add_accessor(mesh.tangents.data(), count, kFloat, "VEC4", 4, 4, kArrayBuffer);
  int coords = add_accessor(mesh.tex_coords.data(), count, kFloat, "VEC2", 2, 4, kArrayBuffer);
  // Indices get the element-array target and 2-byte components.
  int indices =
      add_accessor(mesh.indices.data(), mesh.indices.size(), kUnsignedShort, "SCALAR", 1, 2, kElementArrayBuffer);
  nlohmann::json primitive = {
      {"attributes", {{"POSITION", positions}, {"NORMAL", normals}, {"TANGENT", tangents}, {"TEXCOORD_0", coords}}},
      {"indices", indices},
      {"material", material}};
  return add("meshes", {{"name", name}, {"primitives", nlohmann::json::array({primitive})}});
}

void GltfDocument::write(const std::filesystem::path& folder, const std::string& name) {
  // Set here rather than earlier so byteLength matches the final bin; every view refers to this
  // buffer 0.
  json["buffers"] = nlohmann::json::array({{{"uri", name + ".bin"}, {"byteLength", bin.size()}}});
  // Indents with one space.
  std::string text = json.dump(1);
  write_file(folder / (name + ".gltf"), text.data(), text.size());
  write_file(folder / (name + ".bin"), bin.data(), bin.size());
}
