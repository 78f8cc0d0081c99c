#pragma once

#include "main/file_dialog.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

struct Renderer;
struct SDL_Window;

// What the overlay chose in this frame, carried out after presentation.
struct OverlayChoices {
  std::optional<std::filesystem::path> pending_model;  // File > Open
  std::optional<std::filesystem::path> pending_track;  // Audio > Load
};

struct TrackTimes {
  std::chrono::nanoseconds position{0};
  std::chrono::nanoseconds length{0};
};

struct MenuBar {
  OverlayChoices choices;
  std::optional<std::chrono::nanoseconds> seek_target;  // the slider moved
};

// Blocks until the user has picked a file or cancelled.
using FileDialog = std::function<std::optional<std::filesystem::path>(const FileFilter&, const std::filesystem::path&)>;

inline const FileFilter kModelFilter{"model", {"glb", "gltf"}};
inline const FileFilter kAudioFilter{"audio", {"mp3", "ogg"}};

// The main menu bar of the current overlay frame (between its new frame and
// its render): File (New, Open), Audio (Load), then the track's times and the
// seek slider, or "No Track Loaded" without a track.
MenuBar build_menu_bar(const std::optional<TrackTimes>& track, const FileDialog& dialog);

// The overlay of one frame, after the image is acquired: prepares the frame
// through the window glue ("Failed to prepare frame" stops the program),
// starts it and builds the menu bar with the system's file dialog, seeking the
// renderer's track when the slider moved. The frame is left open for
// record_overlay to render.
OverlayChoices build_overlay(Renderer& renderer, SDL_Window* window);
