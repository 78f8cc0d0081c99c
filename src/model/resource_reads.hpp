#pragma once

#include "assets/model_counts.hpp"
#include "assets/resource_store.hpp"
#include "common/file_read.hpp"
#include "common/result.hpp"

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// One timing line of a load: "{step} {key} {took}us", flushed at once.
void print_load_timing(const char* step, std::string_view key, std::chrono::microseconds took);

// The keys of every resource a load reads, in the order it reads them: the
// scene (the model key itself), each primitive in mesh and primitive order,
// each used image in image order, each material.
std::vector<std::string> model_resource_keys(std::string_view model_key, const ModelCounts& counts);

// One resource file read ahead, with its seal checked.
struct ResourceRead {
  Result<ResourceBytes, FileReadError> file = FileReadError{};
  Result<void> sealed;                // check_resource_seal of the file
  std::chrono::microseconds took{0};  // forming nothing, reading the file
};

// The resource files of one load, read and checked side by side before the
// load comes to them, by workers that have all been joined on return.
struct ResourceReads {
  std::map<std::string, ResourceRead, std::less<>> by_key;
  uint64_t source_stamp = 0;
};

ResourceReads read_resources(const std::vector<std::string>& keys, uint64_t source_stamp);

// What the load once did on the spot for `key`: stops the program when the
// file could not be read (as fetch_resource does, so no timing line is
// printed for it), else prints "{step} {key} {took}us" for the read and
// returns the bytes or the seal's error. A key that was not read ahead is
// read now. Each key is taken once.
Result<ResourceBytes> take_resource(ResourceReads& reads, const char* step, const std::string& key);
