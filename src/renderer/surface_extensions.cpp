/*
 * Maps a native display kind to the instance extension names a surface on it needs. The names are
 * string literals, so the returned pointers never dangle.
 */
#include "renderer/surface_extensions.hpp"

#include "renderer/vk_check.hpp"

Result<std::vector<const char*>> surface_extensions_for(NativeDisplayKind kind) {
  const char* platform = nullptr;
  switch (kind) {
    case NativeDisplayKind::Windows: platform = "VK_KHR_win32_surface"; break;
    case NativeDisplayKind::Xlib: platform = "VK_KHR_xlib_surface"; break;
    case NativeDisplayKind::Xcb: platform = "VK_KHR_xcb_surface"; break;
    case NativeDisplayKind::Wayland: platform = "VK_KHR_wayland_surface"; break;
    case NativeDisplayKind::Android: platform = "VK_KHR_android_surface"; break;
    // AppKit and UiKit share one case: both get the Metal surface extension.
    case NativeDisplayKind::AppKit:
    case NativeDisplayKind::UiKit: platform = "VK_EXT_metal_surface"; break;
    case NativeDisplayKind::Other: return vk_error(VK_ERROR_EXTENSION_NOT_PRESENT);
  }
  return std::vector<const char*>{"VK_KHR_surface", platform};
}
