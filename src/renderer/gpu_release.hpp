#pragma once

#include "renderer/renderer.hpp"

#include <vector>

// One release function per aggregate, shared by teardown, the model swap and a
// failed load. Each applies the release rule to every record in list order
// and leaves the lists themselves to their owner.

// The model's images, then every primitive's buffer, mesh by mesh.
void release_model_memory(Renderer& renderer, std::vector<GpuImage>& images,
                          std::vector<std::vector<GpuPrimitive>>& meshes);

// Destroys each structure, then releases its buffer. A structure without the
// acceleration-structure functions stops the program.
void release_blases(Renderer& renderer, std::vector<Blas>& blases);

// The present frame slots: the acceleration structures, then the buffers of
// list a, then of list b.
void release_frame_slots(Renderer& renderer);
