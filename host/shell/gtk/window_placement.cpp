#include "shell/gtk/window_placement.hpp"

#include <algorithm>

namespace quorix_telu {
namespace {

// The window manager's title bar is not known before the window is shown: room for a usual one.
constexpr WindowSize kFrameBeforeMapping{0, 40};

// Where the window manager most likely puts a new window.
GdkMonitor* first_monitor(GdkDisplay* display) {
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  return primary ? primary : gdk_display_get_monitor(display, 0);
}

WindowSize work_area_of(GdkMonitor* monitor) {
  if (!monitor) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return {area.width, area.height};
}

void set_minimum_size(GtkWindow* window, WindowSize minimum) {
  GdkGeometry hints{};
  hints.min_width = minimum.width;
  hints.min_height = minimum.height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
}

// Shown, the window knows its monitor and its frame: it shrinks to fit that work area if the
// room left before was not enough.
gboolean on_first_map(GtkWidget* widget, GdkEvent*, gpointer data) {
  const auto* sizing = static_cast<const WindowSizing*>(data);
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_first_map), data);
  GdkWindow* surface = gtk_widget_get_window(widget);
  if (!surface) return FALSE;
  GtkWindow* window = GTK_WINDOW(widget);
  GdkRectangle outer{};
  gdk_window_get_frame_extents(surface, &outer);
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  const WindowSize frame{std::max(0, outer.width - width), std::max(0, outer.height - height)};
  const WindowSizes sizes =
      fit_to_work_area(sizing->wanted, sizing->smallest,
                       work_area_of(gdk_display_get_monitor_at_window(gtk_widget_get_display(widget), surface)), frame);
  set_minimum_size(window, sizes.minimum);
  if (width > sizes.initial.width || height > sizes.initial.height) {
    gtk_window_resize(window, std::min(width, sizes.initial.width), std::min(height, sizes.initial.height));
  }
  return FALSE;
}

}  // namespace

void place_window(GtkWindow* window, const WindowSizing* sizing) {
  const WindowSizes sizes =
      fit_to_work_area(sizing->wanted, sizing->smallest,
                       work_area_of(first_monitor(gtk_widget_get_display(GTK_WIDGET(window)))), kFrameBeforeMapping);
  gtk_window_set_default_size(window, sizes.initial.width, sizes.initial.height);
  set_minimum_size(window, sizes.minimum);
  g_signal_connect(window, "map-event", G_CALLBACK(on_first_map), const_cast<WindowSizing*>(sizing));
}

}  // namespace quorix_telu
