#include "assets/gltf_uri.hpp"

#include <string>

#include "common/confined_path.hpp"

Result<std::filesystem::path> resolve_model_uri(const std::filesystem::path& folder, std::string_view uri) {
  const std::string refusal = "refusing to read \"" + std::string(uri) + "\"";
  // Covers every scheme (http:, file:, an unknown data: form) and Windows drive letters.
  if (uri.find(':') != std::string_view::npos) return Error(refusal, Error("only relative paths and data: URIs are read"));
  auto path = confined_path(folder, uri);
  if (!path.ok()) return Error(refusal + " from the model's folder", std::move(path).error());
  return path;
}
