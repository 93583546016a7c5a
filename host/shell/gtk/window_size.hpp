#pragma once
// The main window's sizes on the screen it opens on: what the configuration asks for where it
// fits, else as much as the screen's work area (the monitor less its panels) leaves once the
// window manager's title bar and borders are around it.

namespace quorix_telu {

struct WindowSize {
  int width = 0;
  int height = 0;
};

struct WindowSizes {
  WindowSize initial;
  WindowSize minimum;
};

// Inner sizes for a window that wants `wanted` and may shrink to `smallest`, on `work_area` with
// `frame` around its inner size. A work area not known (0 x 0) changes nothing.
WindowSizes fit_to_work_area(WindowSize wanted, WindowSize smallest, WindowSize work_area, WindowSize frame);

}  // namespace quorix_telu
