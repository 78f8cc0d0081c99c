#pragma once

#include "common/result.hpp"
#include "renderer/renderer.hpp"

#include <cstdint>

struct CreatedBlas {
  Blas blas;
  uint64_t scratch_size = 0;  // already a multiple of 256
};

// The "BLAS Buffer" and the structure for one primitive; records nothing.
Result<CreatedBlas> create_blas(Renderer& renderer, const GpuPrimitive& primitive);

// With ray tracing on: one structure per primitive of the model's meshes, all
// built in one submission over a shared "BLAS Scratch Buffer"; then the
// previous structures go and the new list takes their place. Without ray
// tracing nothing happens. On an error the previous list stays installed and
// what this step made is released.
Result<void> build_model_blases(Renderer& renderer);
