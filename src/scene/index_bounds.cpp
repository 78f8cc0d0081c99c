/*
 * Formats an out-of-range scene index into one message and hands it to fatal.
 */
#include "scene/index_bounds.hpp"

#include "common/fatal.hpp"

#include <string>

void index_out_of_bounds(const char* what, uint64_t index, uint64_t length) {
  fatal(std::string("index out of bounds: ") + what + " " + std::to_string(index) + " of " + std::to_string(length));
}
