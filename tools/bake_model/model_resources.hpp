#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/gltf_model.hpp"
#include "common/result.hpp"

// One resource file to write under the hashed name of its key.
struct NamedResource {
  std::string key;
  std::vector<uint8_t> file;
};

// Every resource the loader asks for, keyed as it asks: the scene under the
// model key, "{key}:[Mesh i/n, Prim j/m]" per primitive, "{key}:[Texture p/n]"
// per image a material uses (p counts every image), "{key}:[Material m/n]".
// Each is sealed under its key with the model's source stamp.
Result<std::vector<NamedResource>> model_resources(const ImportedModel& model, std::string_view key);
