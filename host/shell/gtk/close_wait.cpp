#include "shell/gtk/close_wait.hpp"

#include "shell/bridge/shell_api_script.hpp"

namespace quorix_telu {
namespace {

// Closing asks the page to finish its pending work (its before-close handlers) and waits
// for it, this long at most: a page that does not answer never keeps the window open.
constexpr guint kBeforeCloseWaitMs = 2000;

}  // namespace

void CloseWait::on_page_ready_to_close(GObject* view, GAsyncResult* result, gpointer user_data) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error && !cancelled) g_warning("The page's work before closing failed: %s", error->message);
  g_clear_error(&error);
  // Cancelled: the window closed without waiting for this answer.
  if (!cancelled) {
    auto* self = static_cast<CloseWait*>(user_data);
    self->close_now(self->window_);
  }
}

gboolean CloseWait::on_close_wait_over(gpointer user_data) {
  auto* self = static_cast<CloseWait*>(user_data);
  self->timer_ = 0;
  g_warning("The page did not finish its work within %u ms; closing", kBeforeCloseWaitMs);
  self->close_now(self->window_);
  return G_SOURCE_REMOVE;
}

void CloseWait::stop() {
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
  if (cancellable_) {
    g_cancellable_cancel(cancellable_);
    g_clear_object(&cancellable_);
  }
  window_ = nullptr;
}

void CloseWait::close_now(GtkWidget* window) {
  stop();
  if (window) gtk_widget_destroy(window);
}

void CloseWait::request(GtkWidget* window, WebKitWebView* view) {
  if (cancellable_) return;  // already waiting for the page
  if (!view) {
    close_now(window);
    return;
  }
  window_ = window;
  cancellable_ = g_cancellable_new();
  webkit_web_view_call_async_javascript_function(view, kBeforeCloseCall, -1, nullptr, nullptr, nullptr, cancellable_,
                                                 on_page_ready_to_close, this);
  timer_ = g_timeout_add(kBeforeCloseWaitMs, on_close_wait_over, this);
}

}  // namespace quorix_telu
