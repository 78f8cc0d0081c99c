#pragma once

#include <cstdint>

// "index out of bounds: <what> <index> of <length>": an index into a list of
// the scene that the checks at load time should have kept in range.
[[noreturn]] void index_out_of_bounds(const char* what, uint64_t index, uint64_t length);
