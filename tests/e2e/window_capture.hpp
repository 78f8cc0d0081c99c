#pragma once

#include <cstddef>
#include <vector>

struct SDL_Window;

struct Rgb {
  int r, g, b;
};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // rows top to bottom
  Rgb at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// What the X server shows in the window, as a screenshot would: what was presented last.
Picture capture_window(SDL_Window* window);
