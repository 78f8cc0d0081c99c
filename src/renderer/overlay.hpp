#pragma once

#include "common/result.hpp"
#include "renderer/gpu_allocator.hpp"
#include "renderer/vulkan_functions.hpp"

#include <cstdint>
#include <span>

struct ImGuiContext;
struct SDL_Window;

// The overlay's Dear ImGui context and its font atlas on the GPU. The SDL glue
// keeps its own state inside the context, so the context is all that is fed
// with events and built each frame.
struct Overlay {
  ImGuiContext* imgui_context = nullptr;
  GpuImage font_atlas_image;  // "Font Atlas Image", element 0 of texture_set binding 1
};

// The atlas as Dear ImGui builds it: one byte per texel, rows packed one after
// another. The bytes belong to the context's font atlas.
struct FontAtlasTexels {
  uint32_t width = 0;
  uint32_t height = 0;
  std::span<const uint8_t> texels;  // width * height bytes
};

// A new context, made current: renderer name "Tessary", vertex-offset support
// declared, default font only. The cursor is left alone (the event loop keeps it hidden).
ImGuiContext* create_overlay_context();

// Builds the context's font atlas as an alpha-8 texture.
Result<FontAtlasTexels> font_atlas_texels(ImGuiContext* context);

// The 2D R8_UNORM image the atlas is uploaded into, and its view reading the
// one stored value in all four channels.
VkImageCreateInfo font_atlas_image_info(uint32_t width, uint32_t height);
VkImageViewCreateInfo font_atlas_view_info();
// One tightly packed region covering the whole atlas.
VkBufferImageCopy font_atlas_copy_region(uint32_t width, uint32_t height);

// Creates the context, attaches the SDL glue to `window`, uploads the font
// atlas through a staging buffer recorded into `command_buffer` and submitted
// to queue 0 of family 0, waits for the device to be idle, and writes the atlas
// into `texture_set` binding 1 element 0. Errors are result codes or allocator
// errors; the context is destroyed again on an error, GPU objects are not.
Result<Overlay> create_overlay(SDL_Window* window, const DeviceFunctions& device, GpuAllocator& allocator,
                               VkCommandBuffer command_buffer, VkDescriptorSet texture_set);

// Detaches the SDL glue (when attached) and destroys the context. The font
// atlas image is released separately, with the other GPU objects.
void destroy_overlay_context(ImGuiContext* context);
