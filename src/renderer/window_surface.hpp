#pragma once

#include "common/result.hpp"
#include "renderer/surface_extensions.hpp"
#include "renderer/vulkan_functions.hpp"

#include <vector>

struct SDL_Window;

// The native display kind of the window, from the window system's information.
NativeDisplayKind window_display_kind(SDL_Window* window);

// The instance extensions a surface for the window needs.
Result<std::vector<const char*>> window_surface_extensions(SDL_Window* window);

// Creates the window's surface from its native display and window handles
// (Xlib and Wayland here). Error: the result code.
Result<VkSurfaceKHR> create_window_surface(const VulkanLoader& loader, VkInstance instance, SDL_Window* window);
