#pragma once
// The window icon, drawn in code: a 256 x 256 opaque RGBA image.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <vector>

namespace quorix_telu {

struct IconImage {
  int size = 0;
  std::vector<std::uint8_t> rgba;  // size * size * 4, straight alpha
};

// Pure drawing (no GTK state), so it can run on any thread.
IconImage draw_window_icon();

// A pixbuf of the image for the window; the caller owns the reference.
GdkPixbuf* icon_pixbuf(const IconImage& icon);

}  // namespace quorix_telu
