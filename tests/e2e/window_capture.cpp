/*
 * Reads back what the X server shows in an SDL window. XSync flushes pending requests, then
 * XGetImage copies the whole window, and each pixel is split into red, green and blue using the
 * image's masks. A window that is not on X11, or a failed grab, gives an empty Picture of size
 * zero.
 */
#include "window_capture.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Shifts the mask past its low zero bits and the pixel by the same amount, with no rescaling. For
// example, mask 0xFF00 gives shift 8, so pixel 0x123456 yields 0x34.
int channel_of(unsigned long pixel, unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++shift;
  return int((pixel >> shift) & mask);
}

}  // namespace

Picture capture_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  Picture picture;
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return picture;
  Display* display = info.info.x11.display;
  XSync(display, False);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, info.info.x11.window, &attributes);
  XImage* image =
      XGetImage(display, info.info.x11.window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return picture;
  picture.width = attributes.width;
  picture.height = attributes.height;
  picture.pixels.reserve(size_t(picture.width) * size_t(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      picture.pixels.push_back(
          {channel_of(pixel, image->red_mask), channel_of(pixel, image->green_mask), channel_of(pixel, image->blue_mask)});
    }
  }
  XDestroyImage(image);
  return picture;
}
