#pragma once
// A run folder of the temporary directory holding the large model, its baked
// resources and links to the shader resources: what the player and the loader
// need to load it. Built once; later runs find it ready, unless the baker has
// changed since.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "large_model.hpp"

namespace large_model {

// Empty when baking fails.
inline fs::path prepare_folder(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / name;
  write_model(folder);
  const fs::path res = folder / "res";
  fs::create_directories(res);
  const fs::path stamp = folder / "baked.stamp";
  if (!fs::exists(stamp) || fs::last_write_time(stamp) < fs::last_write_time(TESSARY_BAKE_MODEL)) {
    const std::string command = "cd '" + folder.string() + "' && '" TESSARY_BAKE_MODEL "' large.gltf res >/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    std::fclose(std::fopen(stamp.c_str(), "w"));
  }
  for (const auto& entry : fs::directory_iterator(TESSARY_RES_DIR)) {
    const fs::path link = res / entry.path().filename();
    if (!fs::exists(link)) fs::create_symlink(entry.path(), link);
  }
  return folder;
}

}  // namespace large_model
