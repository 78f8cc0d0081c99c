#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "assets/material_info.hpp"
#include "assets/scene_kinds.hpp"
#include "common/result.hpp"

// One mesh primitive as a triangle list. As read, an optional list is absent
// or non-empty. After optimize_mesh every present list is as long as
// positions and every index is below that length; a primitive without
// indices keeps no vertex, so its present lists are then empty.
struct MeshPrimitive {
  std::optional<std::vector<std::array<float, 3>>> normals;
  std::optional<std::vector<std::array<float, 4>>> tangents;  // w: the bitangent's sign, -1 or 1
  std::optional<std::vector<std::array<float, 2>>> tex_coords;
  std::vector<std::array<float, 3>> positions;
  std::vector<uint32_t> indices;
  uint32_t material = 0;  // glTF material index; 0 when the primitive names none
};

constexpr uint8_t kImageUnconverted = 0;
constexpr uint8_t kImageBaseColor = 1;
constexpr uint8_t kImageMetallicRoughness = 2;  // blue copied into red
constexpr uint8_t kImageNormal = 3;

// One glTF image, converted to RGBA8 when a material slot first uses it.
struct TextureImage {
  std::vector<uint8_t> pixels;  // width * height * 4 bytes, empty while unconverted
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t usage = kImageUnconverted;
};

// True for an image no material slot uses; such images get no texture resource.
inline bool image_unconverted(const TextureImage& image) { return image.usage == kImageUnconverted; }

struct SceneNode {
  std::optional<uint32_t> parent;  // glTF node index; absent for a root of the default scene
  uint32_t kind = kNodeKindEmpty;
  uint32_t index = 0;  // camera index (kNodeKindCamera) or mesh index (kNodeKindMesh)
  std::array<float, 3> translation{0, 0, 0};
  std::array<float, 4> rotation{0, 0, 0, 1};  // x, y, z, w
  std::array<float, 3> scale{1, 1, 1};
  std::optional<std::string> name;
};

// The nodes (positions in ImportedModel::nodes, ascending) that draw one mesh.
struct MeshInstances {
  uint32_t mesh = 0;
  std::vector<uint32_t> nodes;
};

constexpr uint32_t kInterpolationStep = 0;
constexpr uint32_t kInterpolationLinear = 1;
constexpr uint32_t kInterpolationCubicSpline = 2;

struct AnimationChannel {
  uint32_t node = 0;  // glTF node index
  uint32_t property = kChannelTranslation;
  uint32_t interpolation = kInterpolationLinear;
  std::vector<float> key_times;
  // 3 floats per element (4 for rotation); cubic-spline keys hold
  // in-tangent, value and out-tangent elements one after another.
  std::vector<float> key_values;
};

struct AnimationClip {
  std::optional<std::string> name;
  std::vector<AnimationChannel> channels;
};

struct ImportedModel {
  std::vector<std::vector<MeshPrimitive>> meshes;  // per glTF mesh, primitives in order
  std::vector<TextureImage> images;                // one per glTF image
  std::vector<MaterialInfo> materials;             // one per glTF material
  std::vector<SceneNode> nodes;                    // default scene, by glTF node index
  std::vector<MeshInstances> mesh_instances;
  std::vector<AnimationClip> animations;
  uint64_t source_stamp = 0;  // of the files read, see import_gltf; binds the baked parts together
};

// Reads a .gltf (with its buffers and images) or .glb file and converts it.
// Relative URIs resolve against the file's folder and must stay inside it.
Result<ImportedModel> convert_gltf_model(const std::filesystem::path& path);
