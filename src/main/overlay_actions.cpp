#include "main/overlay_actions.hpp"

#include "audio_device/audio_device.hpp"
#include "main/track_swap.hpp"
#include "renderer/renderer.hpp"

void carry_out_overlay_choices(Renderer& renderer, const OverlayChoices& choices) {
  if (choices.pending_track) {
    swap_track(renderer.audio_track, *choices.pending_track,
               [](const std::filesystem::path& path) { return AudioTrack::open(path); });
  }
}
