#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "geometry.hpp"

// A glTF document under construction with one binary buffer, stored next to
// the document as an external .bin file.
struct GltfDocument {
  nlohmann::json json = {{"asset", {{"version", "2.0"}, {"generator", "tessary make_demo_scene"}}}};
  std::vector<uint8_t> bin;

  // Appends a JSON object to the named top-level array; returns its index.
  int add(const char* array, nlohmann::json object);

  // Appends bytes (4-byte aligned) as a buffer view; target 0 leaves it out.
  int add_view(const void* data, size_t size, int target = 0);

  int add_accessor(const void* data, size_t count, int component_type, const char* type, int components,
                   int component_size, int target = 0, bool normalized = false);

  int add_floats(const std::vector<float>& values, const char* type, int components);

  // The key times of an animation sampler, with the min and max that glTF
  // requires of a sampler's input.
  int add_key_times(const std::vector<float>& times);

  // A mesh of one primitive; returns the mesh index.
  int add_mesh(const std::string& name, const MeshData& mesh, int material);

  // Writes `name`.gltf and `name`.bin into folder.
  void write(const std::filesystem::path& folder, const std::string& name);
};
