/*
 * Asks SDL which window system backs a window and turns the answer into either a display kind,
 * used to choose instance extensions, or a Vulkan surface. Both paths query SDL through
 * window_info. Surface creation looks up the platform's create function through the loader at run
 * time, so the Xlib or Wayland entry point is needed only when that subsystem is the one in use. A
 * failed query, or any subsystem other than X11 and Wayland, gives VK_ERROR_EXTENSION_NOT_PRESENT.
 */
#include "renderer/window_surface.hpp"

#include "renderer/vk_check.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

// Only after the X11 and Wayland headers that SDL_syswm.h pulls in.
#include <vulkan/vulkan_wayland.h>
#include <vulkan/vulkan_xlib.h>

namespace {

// SDL reads the version stamped into `info` before it fills the struct, so the stamp must come
// first on every query.
bool window_info(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE;
}

}  // namespace

NativeDisplayKind window_display_kind(SDL_Window* window) {
  SDL_SysWMinfo info;
  // A failed query is reported as Other rather than as an error, so extension lookup still gets a
  // kind to work with.
  if (!window_info(window, info)) return NativeDisplayKind::Other;
  switch (info.subsystem) {
    case SDL_SYSWM_WINDOWS: return NativeDisplayKind::Windows;
    case SDL_SYSWM_X11: return NativeDisplayKind::Xlib;
    case SDL_SYSWM_WAYLAND: return NativeDisplayKind::Wayland;
    case SDL_SYSWM_ANDROID: return NativeDisplayKind::Android;
    case SDL_SYSWM_COCOA: return NativeDisplayKind::AppKit;
    case SDL_SYSWM_UIKIT: return NativeDisplayKind::UiKit;
    default: return NativeDisplayKind::Other;
  }
}

Result<std::vector<const char*>> window_surface_extensions(SDL_Window* window) {
  return surface_extensions_for(window_display_kind(window));
}

Result<VkSurfaceKHR> create_window_surface(const VulkanLoader& loader, VkInstance instance, SDL_Window* window) {
  SDL_SysWMinfo info;
  // Here the same failed query is an error, reported as a missing extension.
  if (!window_info(window, info)) return vk_error(VK_ERROR_EXTENSION_NOT_PRESENT);

  VkSurfaceKHR surface = VK_NULL_HANDLE;
  switch (info.subsystem) {
    case SDL_SYSWM_X11: {
      auto create = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(
          loader.vkGetInstanceProcAddr(instance, "vkCreateXlibSurfaceKHR"));
      // vkGetInstanceProcAddr gives null when the instance lacks this command, for example when
      // the Xlib surface extension was not enabled at instance creation.
      if (!create) return vk_error(VK_ERROR_EXTENSION_NOT_PRESENT);
      VkXlibSurfaceCreateInfoKHR create_info{};
      create_info.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
      create_info.dpy = info.info.x11.display;
      create_info.window = info.info.x11.window;
      VK_CHECK(create(instance, &create_info, nullptr, &surface));
      return surface;
    }
    case SDL_SYSWM_WAYLAND: {
      auto create = reinterpret_cast<PFN_vkCreateWaylandSurfaceKHR>(
          loader.vkGetInstanceProcAddr(instance, "vkCreateWaylandSurfaceKHR"));
      if (!create) return vk_error(VK_ERROR_EXTENSION_NOT_PRESENT);
      VkWaylandSurfaceCreateInfoKHR create_info{};
      create_info.sType = VK_STRUCTURE_TYPE_WAYLAND_SURFACE_CREATE_INFO_KHR;
      create_info.display = info.info.wl.display;
      create_info.surface = info.info.wl.surface;
      VK_CHECK(create(instance, &create_info, nullptr, &surface));
      return surface;
    }
    // Windows, Android, AppKit and UIKit windows get a display kind above but no surface from this
    // function.
    default:
      return vk_error(VK_ERROR_EXTENSION_NOT_PRESENT);
  }
}
