#include "common/fatal.hpp"

#include <cstdio>
#include <cstdlib>

void fatal(std::string_view message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::exit(EXIT_FAILURE);
}
