#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// A converted model's resources are found by keys built from the model file's
// name and the positions of its parts. The baker writes them under these keys
// and the loader asks for them by the same keys. Positions are 0-based here
// and written 1-based.

// The path's file name (extension included) as UTF-8, every invalid sequence
// replaced by U+FFFD; it is also the scene resource's key. None for a path
// without a file name (empty, a root, or ending in "." or "..").
std::optional<std::string> model_key(const std::filesystem::path& path);

// "{key}:[Mesh {i}/{mesh_count}, Prim {j}/{primitive_count}]"
std::string mesh_resource_key(std::string_view key, size_t mesh, size_t mesh_count, size_t primitive,
                              size_t primitive_count);
// "{key}:[Texture {p}/{image_count}]"; p counts every image, used or not.
std::string texture_resource_key(std::string_view key, size_t image, size_t image_count);
// "{key}:[Material {m}/{material_count}]"
std::string material_resource_key(std::string_view key, size_t material, size_t material_count);
