#include "shell/gtk/close_wait.hpp"

#include "shell/bridge/shell_api_script.hpp"

namespace quorix_telu {

using Internals = MainWindow::Internals;

namespace {

// Closing asks the page to finish its pending work (its before-close handlers) and waits
// for it, this long at most: a page that does not answer never keeps the window open.
constexpr guint kBeforeCloseWaitMs = 2000;

void on_page_ready_to_close(GObject* view, GAsyncResult* result, gpointer user_data) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error && !cancelled) g_warning("The page's work before closing failed: %s", error->message);
  g_clear_error(&error);
  // Cancelled: the window closed without waiting for this answer.
  if (!cancelled) close_now(static_cast<Internals*>(user_data));
}

gboolean on_close_wait_over(gpointer user_data) {
  auto* self = static_cast<Internals*>(user_data);
  self->close_timer = 0;
  g_warning("The page did not finish its work within %u ms; closing", kBeforeCloseWaitMs);
  close_now(self);
  return G_SOURCE_REMOVE;
}

}  // namespace

void stop_waiting_for_page(Internals* self) {
  if (self->close_timer) g_source_remove(self->close_timer);
  self->close_timer = 0;
  if (self->close_wait) {
    g_cancellable_cancel(self->close_wait);
    g_clear_object(&self->close_wait);
  }
}

void close_now(Internals* self) {
  stop_waiting_for_page(self);
  if (self->window) gtk_widget_destroy(self->window);
}

void request_close(Internals* self) {
  if (self->close_wait) return;  // already waiting for the page
  if (!self->view) {
    close_now(self);
    return;
  }
  self->close_wait = g_cancellable_new();
  webkit_web_view_call_async_javascript_function(self->view, kBeforeCloseCall, -1, nullptr, nullptr, nullptr,
                                                 self->close_wait, on_page_ready_to_close, self);
  self->close_timer = g_timeout_add(kBeforeCloseWaitMs, on_close_wait_over, self);
}

}  // namespace quorix_telu
