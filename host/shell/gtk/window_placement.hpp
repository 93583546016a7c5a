#pragma once
// The main window on the screen: its opening and smallest sizes fitted to the work area of the
// monitor it most likely opens on, then fitted again once shown, when its monitor and its frame
// are known.

#include <gtk/gtk.h>

#include "shell/gtk/window_size.hpp"

namespace quorix_telu {

// The configuration's sizes, before the screen is known.
struct WindowSizing {
  WindowSize wanted;
  WindowSize smallest;
};

// Before the window is shown; `sizing` must outlive the window.
void place_window(GtkWindow* window, const WindowSizing* sizing);

}  // namespace quorix_telu
