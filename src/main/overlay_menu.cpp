/*
 * Builds the per-frame Dear ImGui menu bar and turns its interactions into choices: menu items
 * open a blocking file dialog, and the seek slider yields a target time. build_overlay reads the
 * renderer's track position and length into TrackTimes and passes them to build_menu_bar. It seeks
 * at once when the slider has moved and returns the model and track choices for later. The ImGui
 * calls keep the frame's order: the glue's new frame, then ImGui's, then the bar's items between
 * its begin and end.
 */
#include "main/overlay_menu.hpp"

#include "common/fatal.hpp"
#include "main/overlay_text.hpp"
#include "renderer/renderer.hpp"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

namespace {

std::optional<std::filesystem::path> menu_item_dialog(const char* label, const FileFilter& filter,
                                                      const FileDialog& dialog) {
  // The dialog opens only in the frame the item is clicked; every other frame yields nullopt.
  if (!ImGui::MenuItem(label)) return std::nullopt;
  return dialog(filter, ".");
}

}  // namespace

MenuBar build_menu_bar(const std::optional<TrackTimes>& track, const FileDialog& dialog) {
  MenuBar bar;
  // When the bar is not drawn nothing is chosen, and ImGui owes no EndMainMenuBar call.
  if (!ImGui::BeginMainMenuBar()) return bar;
  if (ImGui::BeginMenu("File")) {
    ImGui::MenuItem("New");
    if (auto chosen = menu_item_dialog("Open", kModelFilter, dialog)) bar.choices.pending_model = std::move(chosen);
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Audio")) {
    if (auto chosen = menu_item_dialog("Load", kAudioFilter, dialog)) bar.choices.pending_track = std::move(chosen);
    ImGui::EndMenu();
  }
  if (!track) {
    ImGui::TextUnformatted(kNoTrackLabel);
  } else {
    ImGui::TextUnformatted(track_label(track->position, track->length).data());
    float value = slider_seconds(track->position);
    // AlwaysClamp keeps typed-in values within 0 and the length; SliderFloat returns true only in
    // a frame where the value changed.
    if (ImGui::SliderFloat("", &value, 0.0f, slider_seconds(track->length), "%.2f", ImGuiSliderFlags_AlwaysClamp)) {
      bar.seek_target = slider_target(value);
    }
  }
  ImGui::EndMainMenuBar();
  return bar;
}

OverlayChoices build_overlay(Renderer& renderer, SDL_Window* window) {
  ImGui::SetCurrentContext(renderer.imgui_context);
  // The glue reads the window it was attached to at construction.
  if (!renderer.imgui_context || !window || !ImGui::GetIO().BackendPlatformUserData) fatal("Failed to prepare frame");
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();

  std::optional<TrackTimes> times;
  if (renderer.audio_track) {
    auto position = renderer.audio_track->position();
    if (!position) fatal("Failed to read the audio track position: " + position.error().message());
    times = TrackTimes{*position, renderer.audio_track->length()};
  }
  MenuBar bar = build_menu_bar(times, open_file_dialog);
  if (bar.seek_target) {
    // seek_target is set only in the branch that has track times, which exist only when
    // audio_track is set, so the dereference has a track.
    auto sought = renderer.audio_track->seek(*bar.seek_target);
    if (!sought) fatal("Failed to seek the audio track: " + sought.error().message());
  }
  return bar.choices;
}
