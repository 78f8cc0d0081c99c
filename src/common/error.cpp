#include "common/fatal.hpp"
#include "common/result.hpp"

#include <cstdio>
#include <cstdlib>

std::string Error::chain() const {
  std::string text = message;
  if (!cause) return text;
  text += "\n\nCaused by:";
  int index = 0;
  const bool numbered = cause->cause != nullptr;
  for (const Error* e = cause.get(); e; e = e->cause.get(), ++index) {
    text += numbered ? "\n    " + std::to_string(index) + ": " : "\n    ";
    text += e->message;
  }
  return text;
}

void fatal(std::string_view message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::exit(EXIT_FAILURE);
}
