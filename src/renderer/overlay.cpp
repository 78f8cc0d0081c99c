/*
 * Sets up the Dear ImGui overlay and puts its font atlas on the GPU. create_overlay makes the
 * context, attaches the SDL backend, takes ImGui's alpha-8 atlas bytes, copies them into a
 * CPU-to-GPU staging buffer, records a copy into an R8 image and waits for the device. It then
 * writes the image view into the texture descriptor set and gives the atlas texture id 0. After
 * the context exists, every error path destroys it again; GPU objects already made are not
 * released.
 */
#include "renderer/overlay.hpp"

#include "renderer/descriptor_write.hpp"
#include "renderer/image_barrier.hpp"
#include "renderer/one_off_submit.hpp"
#include "renderer/vk_check.hpp"

#include <imgui.h>
#include <imgui_impl_sdl.h>

#include <cstring>

namespace {

// Records UNDEFINED to transfer-dst, the copy, then transfer-dst to shader-read-only, and ends the
// buffer so it is ready to submit.
Result<void> record_atlas_upload(const DeviceFunctions& device, VkCommandBuffer command_buffer,
                                 VkBuffer staging, VkImage image, uint32_t width, uint32_t height) {
  if (auto begun = begin_one_off(device, command_buffer); !begun) return begun;

  // UNDEFINED as the old layout lets prior contents be discarded, which is harmless because the
  // copy covers the whole image; TOP_OF_PIPE with no access waits on nothing earlier.
  const VkImageMemoryBarrier2 to_transfer =
      image_barrier(image, VK_IMAGE_ASPECT_COLOR_BIT, VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT, VK_ACCESS_2_NONE,
                    VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                    VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  pipeline_barrier(device, command_buffer, &to_transfer, 1);

  const VkBufferImageCopy region = font_atlas_copy_region(width, height);
  device.vkCmdCopyBufferToImage(command_buffer, staging, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                                &region);

  // Makes the copied texels visible to sampled reads in fragment and compute shaders.
  const VkImageMemoryBarrier2 to_sampled = image_barrier(
      image, VK_IMAGE_ASPECT_COLOR_BIT, VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
      VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT,
      VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  pipeline_barrier(device, command_buffer, &to_sampled, 1);

  VK_CHECK(device.vkEndCommandBuffer(command_buffer));
  return {};
}

Result<GpuImage> upload_font_atlas(const FontAtlasTexels& atlas, const DeviceFunctions& device,
                                   GpuAllocator& allocator, VkCommandBuffer command_buffer) {
  VkBufferCreateInfo staging_info{};
  staging_info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  staging_info.size = atlas.texels.size();
  staging_info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
  staging_info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  auto staging = create_gpu_buffer(device, allocator, staging_info, MemoryLocation::CpuToGpu,
                                   "Font Atlas Upload Buffer");
  if (!staging) return std::move(staging).error();
  // The buffer size equals the texel count because the atlas has one byte per texel; the bytes are
  // written through the mapped pointer before the submit below.
  std::memcpy(staging->allocation->mapped, atlas.texels.data(), atlas.texels.size());

  auto image = create_gpu_image(device, allocator, font_atlas_image_info(atlas.width, atlas.height),
                                font_atlas_view_info(), "Font Atlas Image");
  if (!image) return std::move(image).error();

  auto recorded = record_atlas_upload(device, command_buffer, staging->buffer, image->image, atlas.width,
                                      atlas.height);
  if (!recorded) return recorded.error();
  // Once this returns the copy has finished, so the staging buffer can be destroyed and freed
  // straight away.
  auto submitted = submit_and_wait_idle(device, command_buffer);
  if (!submitted) return submitted.error();

  device.vkDestroyBuffer(device.handle, staging->buffer, nullptr);
  auto freed = gpu_free(allocator, *staging->allocation);
  if (!freed) return freed.error();
  return std::move(image).value();
}

}  // namespace

ImGuiContext* create_overlay_context() {
  ImGuiContext* context = ImGui::CreateContext();
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  io.BackendRendererName = "Tessary";
  // Declares that the renderer honours ImDrawCmd::VtxOffset, which lets ImGui emit lists with more
  // vertices than 16-bit indices reach.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  // Dear ImGui would show the cursor again on every new frame.
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  // The menu bar has no window layout worth keeping, and the demo folder is not ours to write into.
  io.IniFilename = nullptr;
  return context;
}

Result<FontAtlasTexels> font_atlas_texels(ImGuiContext* context) {
  ImGui::SetCurrentContext(context);
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  int bytes_per_texel = 0;
  ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &width, &height, &bytes_per_texel);
  // A missing pointer, a non-positive size or a multi-byte texel means the atlas cannot be read as
  // one R8 byte per texel.
  if (!pixels || width <= 0 || height <= 0 || bytes_per_texel != 1) {
    return Error("Failed to build the overlay font atlas");
  }
  const auto w = static_cast<uint32_t>(width);
  const auto h = static_cast<uint32_t>(height);
  // The product is taken in size_t, so a 512 x 64 atlas gives a 32768-byte span; the span points
  // into the context's atlas storage and is valid only while it lives.
  return FontAtlasTexels{w, h, std::span<const uint8_t>(pixels, size_t{w} * h)};
}

VkImageCreateInfo font_atlas_image_info(uint32_t width, uint32_t height) {
  VkImageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = VK_FORMAT_R8_UNORM;
  info.extent = {width, height, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  return info;
}

VkImageViewCreateInfo font_atlas_view_info() {
  VkImageViewCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  info.viewType = VK_IMAGE_VIEW_TYPE_2D;
  info.format = VK_FORMAT_R8_UNORM;
  // Every channel reads the single red value, so a shader sees (a, a, a, a) for a stored a.
  info.components = {VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_R,
                     VK_COMPONENT_SWIZZLE_R};
  info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  return info;
}

VkBufferImageCopy font_atlas_copy_region(uint32_t width, uint32_t height) {
  VkBufferImageCopy region{};
  region.bufferOffset = 0;
  // Row length and image height 0 mean the buffer rows are tightly packed to imageExtent, matching
  // the layout from font_atlas_texels.
  region.bufferRowLength = 0;
  region.bufferImageHeight = 0;
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageOffset = {0, 0, 0};
  region.imageExtent = {width, height, 1};
  return region;
}

Result<Overlay> create_overlay(SDL_Window* window, const DeviceFunctions& device, GpuAllocator& allocator,
                               VkCommandBuffer command_buffer, VkDescriptorSet texture_set) {
  Overlay overlay;
  overlay.imgui_context = create_overlay_context();
  // Each error after the context exists goes through here, so the context and, once attached, the
  // SDL backend are torn down.
  auto fail = [&](Error error) -> Result<Overlay> {
    destroy_overlay_context(overlay.imgui_context);
    return error;
  };

  // If this fails, BackendPlatformUserData stays unset, so destroy_overlay_context skips the SDL
  // shutdown.
  if (!ImGui_ImplSDL2_InitForVulkan(window)) {
    return fail(Error("Failed to attach the overlay to the window"));
  }
  auto atlas = font_atlas_texels(overlay.imgui_context);
  if (!atlas) return fail(std::move(atlas).error());
  auto image = upload_font_atlas(*atlas, device, allocator, command_buffer);
  if (!image) return fail(std::move(image).error());
  overlay.font_atlas_image = std::move(image).value();

  // Element 0 of the texture array is the font atlas.
  write_image_descriptor(device, texture_set, 1, 0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, overlay.font_atlas_image.view,
                         VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  // The id is the atlas's index in texture_set binding 1.
  ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(uintptr_t{0}));
  return overlay;
}

void destroy_overlay_context(ImGuiContext* context) {
  if (!context) return;
  ImGui::SetCurrentContext(context);
  // Only a context whose SDL backend was initialised has BackendPlatformUserData set, so a
  // half-built context skips the shutdown.
  if (ImGui::GetIO().BackendPlatformUserData) ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(context);
}
