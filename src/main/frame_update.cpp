/*
 * Runs one rendered frame. run_frame reads the music time, acquires a swapchain image for the slot
 * picked by frame_counter, builds the overlay, and lets prepare_frame update the scene and compute
 * the camera and constants. It then writes the constants, records, submits and presents. When
 * acquisition or presentation fails, the swapchain is recreated through recreate_for_window; after
 * a presented frame the keyboard state is rolled and the overlay's choices are carried out.
 */
#include "main/frame_update.hpp"

#include "common/fatal.hpp"
#include "main/app_state.hpp"
#include "main/overlay_actions.hpp"
#include "main/overlay_menu.hpp"
#include "renderer/frame_recording.hpp"
#include "renderer/overlay_draw.hpp"
#include "renderer/renderer.hpp"
#include "scene/camera.hpp"
#include "scene/music_time.hpp"
#include "scene/scene_update.hpp"
#include "timeline/shot.hpp"

#include <SDL.h>

namespace {

void recreate_for_window(AppState& state) {
  int width = 0;
  int height = 0;
  SDL_GetWindowSizeInPixels(state.window, &width, &height);
  // A minimised window has no size to give a swapchain; the next frame tries again.
  if (width <= 0 || height <= 0) return;
  auto recreated = recreate_swapchain(*state.engine, uint32_t(width), uint32_t(height));
  // Failing to recreate is fatal and prints the whole cause chain.
  if (!recreated) fatal("Failed to resize Vulkan resources: " + recreated.error().chain());
}

}  // namespace

float read_music_time(const Renderer& renderer) {
  if (!renderer.audio_track) return 0.0f;
  auto position = renderer.audio_track->position();
  if (!position) fatal("Failed to read the music position: " + position.error().message());
  return f32_seconds(*position);
}

PreparedFrame prepare_frame(const AppState& state, Renderer& renderer, float music_time) {
  FrameLists& lists = renderer.frame_lists;
  auto payload = scene_payload(renderer.model.scene);
  // Without a scene payload the lists are cleared, so no draws from an earlier frame remain.
  if (payload) {
    const SceneInputs scene{scene_nodes(*payload), scene_ranges(*payload), scene_index_list(*payload),
                            renderer.model.animations, renderer.model.scene_version};
    update_scene(scene, music_time, lists);
  } else {
    clear_scene(lists);
  }

  std::optional<uint64_t> shot_hash;
  // shot_hash stays empty when no shot is active at this music time; otherwise it is the hash of
  // the active shot's name.
  if (const Shot* shot = find_active_shot(state.config, music_time)) shot_hash = hash_name(shot->name);
  const OrbitState orbit{state.orbit_distance, state.orbit_yaw, state.orbit_pitch};
  FrameInputs inputs;
  inputs.camera = choose_camera(shot_hash, lists.animated_nodes, lists.worlds, orbit);
  // Elapsed time is wall time since start, measured at this batch's NewEvents, not music time.
  inputs.elapsed_time = f32_seconds(state.last_tick - state.start_time);
  // Where the fade spline gives no value, the fade is 1.
  inputs.fade = sample_clamped(state.camera_fade, music_time).value_or(1.0f);
  inputs.width = renderer.swapchain.extent.width;
  inputs.height = renderer.swapchain.extent.height;

  PreparedFrame prepared;
  prepared.constants = frame_constants(inputs);
  prepared.view_projection = load_matrix(prepared.constants.view_projection);
  return prepared;
}

void run_frame(AppState& state, ControlFlow& flow) {
  Renderer& renderer = *state.engine;
  const float music_time = read_music_time(renderer);
  // Exit is only requested here; the loop ends after this batch, so this frame is still drawn.
  if (demo_over(music_time)) flow.request_exit(0);

  const VkQueue queue = frame_queue(renderer);
  // Cycles through the slots: with 3 fences, frames 0, 1, 2, 3 use slots 0, 1, 2, 0.
  const auto frame_slot = static_cast<uint32_t>(state.frame_counter % renderer.frame_fences.size());
  const std::optional<uint32_t> image_index = acquire_frame_image(renderer, queue, frame_slot);
  // No image means the frame is skipped after recreation, before any overlay or scene work.
  if (!image_index) {
    recreate_for_window(state);
    return;
  }

  // The overlay is built before recording, but its choices are carried out only after
  // presentation, so they never change a frame already being recorded.
  const OverlayChoices choices = build_overlay(renderer, state.window);
  const PreparedFrame prepared = prepare_frame(state, renderer, music_time);
  SlotWriter slot = frame_slot_writer(renderer, frame_slot);
  write_frame_constants(slot, prepared.constants, renderer.model.materials);
  record_frame(renderer, frame_slot, *image_index, renderer.frame_lists, prepared.view_projection, slot);
  record_overlay(renderer, frame_slot, *image_index, slot);

  if (!submit_and_present(renderer, queue, frame_slot, *image_index)) recreate_for_window(state);
  // The counter advances only for frames that got past acquisition, so a skipped frame reuses the
  // same slot next time.
  state.frame_counter += 1;
  roll_keyboard_state(renderer.keyboard);
  carry_out_overlay_choices(renderer, choices);
}
