/*
 * Formats an error and its causes, one per indented line.
 */
#include "common/result.hpp"

std::string Error::chain() const {
  std::string text = message;
  if (!cause) return text;
  text += "\n\nCaused by:";
  int index = 0;
  // Numbers 0, 1, ... appear only when there are two or more causes.
  const bool numbered = cause->cause != nullptr;
  for (const Error* e = cause.get(); e; e = e->cause.get(), ++index) {
    text += numbered ? "\n    " + std::to_string(index) + ": " : "\n    ";
    text += e->message;
  }
  return text;
}
