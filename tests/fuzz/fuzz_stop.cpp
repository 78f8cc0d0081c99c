/*
 * Makes fatal() throw FuzzStop so that until_stop can end the input.
 */
#include "fuzz_stop.hpp"

#include <string_view>

#include "common/fatal.hpp"

void fatal(std::string_view message) { throw FuzzStop{std::string(message)}; }
