/*
 * Reads a model's resource files ahead on parallel workers and hands them to the load one key at a
 * time. model_resource_keys lists the keys, read_resources reads each through read_one (timing the
 * read, then checking the seal against the source stamp) and files the results by key, and
 * take_resource later removes each entry. The source stamp kept in ResourceReads is what a late
 * read of a key that was not read ahead is checked against.
 */
#include "model/resource_reads.hpp"

#include "assets/model_key.hpp"
#include "assets/resource_envelope.hpp"
#include "common/parallel_for.hpp"

#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

ResourceRead read_one(const std::string& key, uint64_t source_stamp) {
  const auto start = Clock::now();
  ResourceRead read;
  read.file = read_resource(key);
  // Only read_resource is timed; the seal check runs after the clock stops, and only on a file
  // that was read.
  read.took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  if (read.file.ok()) read.sealed = check_resource_seal(*read.file, key, source_stamp);
  return read;
}

}  // namespace

void print_load_timing(const char* step, std::string_view key, std::chrono::microseconds took) {
  std::printf("%s %.*s %lluus\n", step, static_cast<int>(key.size()), key.data(),
              static_cast<unsigned long long>(took.count()));
  std::fflush(stdout);
}

std::vector<std::string> model_resource_keys(std::string_view model_key, const ModelCounts& counts) {
  // Example: meshes holding 3 and 1 primitives, images_used {true, false, true} and 2 materials
  // give 1 + 4 + 2 + 2 = 9 keys.
  std::vector<std::string> keys = {std::string(model_key)};
  for (size_t i = 0; i < counts.meshes.size(); ++i) {
    for (size_t j = 0; j < counts.meshes[i].size(); ++j) {
      keys.push_back(mesh_resource_key(model_key, i, counts.meshes.size(), j, counts.meshes[i].size()));
    }
  }
  for (size_t p = 0; p < counts.images_used.size(); ++p) {
    if (counts.images_used[p]) keys.push_back(texture_resource_key(model_key, p, counts.images_used.size()));
  }
  for (size_t m = 0; m < counts.material_count; ++m) {
    keys.push_back(material_resource_key(model_key, m, counts.material_count));
  }
  return keys;
}

ResourceReads read_resources(const std::vector<std::string>& keys, uint64_t source_stamp) {
  std::vector<ResourceRead> reads(keys.size());
  // Each worker writes only its own slot of reads, so no lock is needed; the map is filled on this
  // thread after parallel_for returns.
  parallel_for(keys.size(), [&](size_t i) { reads[i] = read_one(keys[i], source_stamp); });
  ResourceReads result;
  result.source_stamp = source_stamp;
  // A key listed twice keeps its later read.
  for (size_t i = 0; i < keys.size(); ++i) result.by_key.insert_or_assign(keys[i], std::move(reads[i]));
  return result;
}

Result<ResourceBytes> take_resource(ResourceReads& reads, const char* step, const std::string& key) {
  const auto found = reads.by_key.find(key);
  // Erasing the entry means a second take of the same key reads the file again.
  ResourceRead read = found != reads.by_key.end() ? std::move(found->second) : read_one(key, reads.source_stamp);
  if (found != reads.by_key.end()) reads.by_key.erase(found);
  if (!read.file.ok()) stop_on_unreadable_resource(key, read.file.error());
  // Reached only for a readable file, so an unreadable one prints no timing line; a seal failure
  // is still timed before its error returns.
  print_load_timing(step, key, read.took);
  if (!read.sealed) return std::move(read.sealed).error();
  return std::move(*read.file);
}
