/*
 * Prints error lines and exits on fatal conditions.
 */
#include "common/fatal.hpp"

#include <cstdio>
#include <cstdlib>

void print_error_line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void fatal(std::string_view message) {
  // Flushed first, so earlier standard output appears before the message.
  std::fflush(stdout);
  print_error_line(message);
  std::exit(EXIT_FAILURE);
}
