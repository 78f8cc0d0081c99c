// Writes the sample demo scene (scene.gltf, scene.bin and its three images)
// into the folder named on the command line.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "demo_scene.hpp"
#include "textures.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_scene OUTPUT_FOLDER\n");
    return 2;
  }
  try {
    std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    write_textures(folder);
    build_demo_scene().write(folder, "scene");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_demo_scene: %s\n", error.what());
    return 1;
  }
  return 0;
}
