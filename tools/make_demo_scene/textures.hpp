#pragma once

#include <filesystem>

// Writes the scene's three images into folder: checker.png (ground colour),
// crate.jpg (crate colour) and bumps.png (a normal map for the orb).
void write_textures(const std::filesystem::path& folder);
