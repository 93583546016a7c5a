/*
 * Draws the window icon with cairo onto a 256 x 256 ARGB surface (tan ground, near-black frame,
 * cream square, a bold letter and three bars), then copies the pixels into an IconImage as
 * straight RGBA bytes. icon_pixbuf wraps those bytes in a GdkPixbuf for GTK, so drawing and
 * handing the image to the window are separate steps.
 */
#include "shell/gtk/window_icon.hpp"

#include <cairo.h>

#include <cstring>

namespace quorix_telu {
namespace {

// Unpacks 0xRRGGBB into cairo's 0 to 1 channels: 0xc4a882 gives red 0xc4 = 196, that is 196 / 255
// ≈ 0.77.
void set_hex_colour(cairo_t* cr, unsigned rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
}

}  // namespace

IconImage draw_window_icon() {
  constexpr int kSize = 256;
  constexpr double kInset = 26;
  constexpr double kFrame = 4;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  cairo_t* cr = cairo_create(surface);

  set_hex_colour(cr, 0xc4a882);  // tan ground
  cairo_paint(cr);
  set_hex_colour(cr, 0x1a1807);  // near-black frame
  // The frame spans 26 to 230 (204 px); the cream square drawn next is 4 px further in on each
  // side (30 to 226, 196 px), so a 4 px dark border shows around it.
  cairo_rectangle(cr, kInset, kInset, kSize - 2 * kInset, kSize - 2 * kInset);
  cairo_fill(cr);
  set_hex_colour(cr, 0xfaf7f2);  // cream square
  cairo_rectangle(cr, kInset + kFrame, kInset + kFrame, kSize - 2 * (kInset + kFrame), kSize - 2 * (kInset + kFrame));
  cairo_fill(cr);

  // The product name's initial, heavy and centred in the upper part of the square.
  set_hex_colour(cr, 0x1a1807);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 120);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, "Q", &extents);
  // Subtracting x_bearing centres the glyph's ink box rather than its origin: x = 128 − width / 2
  // − x_bearing. The baseline sits at y = 150.
  cairo_move_to(cr, kSize / 2.0 - extents.width / 2 - extents.x_bearing, 150);
  cairo_show_text(cr, "Q");

  // Three warm-grey bars under the letter: the middle one widest, the lowest shortest.
  set_hex_colour(cr, 0x7a7060);
  const double widths[] = {64, 84, 44};
  for (int i = 0; i < 3; ++i) {
    // Bars at y = 170, 182 and 194, each 6 px high and centred: the first starts at (256 − 64) / 2
    // = 96.
    cairo_rectangle(cr, (kSize - widths[i]) / 2, 170 + i * 12, widths[i], 6);
  }
  // One fill paints all three rectangles, as they share one colour.
  cairo_fill(cr);
  cairo_destroy(cr);
  // Flushed so pending drawing reaches the pixel buffer before its bytes are read directly.
  cairo_surface_flush(surface);

  IconImage icon{kSize, std::vector<std::uint8_t>(static_cast<std::size_t>(kSize) * kSize * 4)};
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Cairo stores native-endian premultiplied ARGB; the image is opaque, so no unmultiply.
      std::uint32_t pixel;
      // Rows are addressed by the stride, which may exceed 4 × width; read as a native 32-bit
      // word, the shifts pick the channels whatever the byte order.
      std::memcpy(&pixel, data + y * stride + x * 4, 4);
      std::uint8_t* out = &icon.rgba[(static_cast<std::size_t>(y) * kSize + x) * 4];
      out[0] = static_cast<std::uint8_t>(pixel >> 16);
      out[1] = static_cast<std::uint8_t>(pixel >> 8);
      out[2] = static_cast<std::uint8_t>(pixel);
      // cairo_paint covered every pixel with an opaque colour first, so alpha is always full.
      out[3] = 0xff;
    }
  }
  cairo_surface_destroy(surface);
  return icon;
}

GdkPixbuf* icon_pixbuf(const IconImage& icon) {
  // g_bytes_new copies the bytes, and the pixbuf holds its own reference to them, so the pixbuf
  // outlives both `icon` and this reference; the rowstride size × 4 matches the packed RGBA rows.
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.size, icon.size, icon.size * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace quorix_telu
