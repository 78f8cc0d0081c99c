/*
 * Carries out the menu choices gathered during a frame: first the model load, after the GPU has
 * gone idle, then the track swap through AudioTrack::open.
 */
#include "main/overlay_actions.hpp"

#include "audio_device/audio_device.hpp"
#include "common/fatal.hpp"
#include "main/track_swap.hpp"
#include "model/load_model.hpp"
#include "renderer/renderer.hpp"
#include "renderer/vk_check.hpp"

void carry_out_overlay_choices(Renderer& renderer, const OverlayChoices& choices) {
  if (choices.pending_model) {
    // Earlier frames may still use the model's buffers and images.
    const VkResult idle = renderer.device.vkDeviceWaitIdle(renderer.device.handle);
    if (idle != VK_SUCCESS) fatal("Failed to wait for the device to be idle: " + vk_result_name(idle));
    const std::filesystem::path& path = *choices.pending_model;
    // load_model has already released its partial work when it returns an error; the program still
    // stops here.
    auto loaded = load_model(renderer, path);
    if (!loaded) fatal("Failed to load model " + path.string() + ": " + loaded.error().chain());
  }
  if (choices.pending_track) {
    // The lambda adapts AudioTrack::open to swap_track's Open parameter, so a failed open is
    // printed rather than fatal.
    swap_track(renderer.audio_track, *choices.pending_track,
               [](const std::filesystem::path& path) { return AudioTrack::open(path); });
  }
}
