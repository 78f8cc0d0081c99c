#pragma once

#include "common/result.hpp"

#include <vector>

// The kinds of native display a window can live on.
enum class NativeDisplayKind { Windows, Xlib, Xcb, Wayland, Android, AppKit, UiKit, Other };

// The instance extensions a surface on that display needs: "VK_KHR_surface",
// then the platform's own. Other kinds: the error VK_ERROR_EXTENSION_NOT_PRESENT.
Result<std::vector<const char*>> surface_extensions_for(NativeDisplayKind kind);
