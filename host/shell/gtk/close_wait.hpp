#pragma once
// Closing the window first lets the page finish its pending work (its before-close handlers),
// waiting a bounded time: a page that does not answer never keeps the window open.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quorix_telu {

// Main thread only.
class CloseWait {
 public:
  CloseWait() = default;
  CloseWait(const CloseWait&) = delete;
  CloseWait& operator=(const CloseWait&) = delete;
  ~CloseWait() { stop(); }

  // Asks the page in `view` for its work and destroys `window` once it answered or the wait is
  // over. A request while one is pending changes nothing.
  void request(GtkWidget* window, WebKitWebView* view);

  // Destroys `window` without waiting for the page.
  void close_now(GtkWidget* window);

  // The window is going: no answer or timer of the wait may reach it any more.
  void stop();

 private:
  static void on_page_ready_to_close(GObject* view, GAsyncResult* result, gpointer user_data);
  static gboolean on_close_wait_over(gpointer user_data);

  GtkWidget* window_ = nullptr;
  // While the page works: the call's cancellable and the timer that closes the window anyway.
  GCancellable* cancellable_ = nullptr;
  guint timer_ = 0;
};

}  // namespace quorix_telu
