#pragma once

#include "common/result.hpp"
#include "renderer/renderer.hpp"

#include <filesystem>

// Makes the glTF model at `path` the renderer's model: its counts from the
// conversion, its data from the pre-built resources under res/, uploaded in
// one submission; then the previous model's images and buffers are released,
// the node animations rebuilt and, with ray tracing on, the acceleration
// structures. Prints one timing line for the conversion and one per resource.
// The caller guarantees that no frame is in flight. On an error the previous
// model stays installed and what this load made is released; a path without a
// file name stops the program.
Result<void> load_model(Renderer& renderer, const std::filesystem::path& path);
