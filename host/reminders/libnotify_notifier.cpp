/*
 * Sends one desktop notification through libnotify, which is set up on first use under a
 * process-wide mutex. Before each notification it asks the notification server for its
 * capabilities. It escapes the body only when the server says it reads body markup. A failed show
 * is returned as an error whose text is the GLib error message when there is one.
 */
#include <libnotify/notify.h>

#include <algorithm>
#include <mutex>

#include "reminders/notifier.hpp"
#include "text/markup.hpp"

namespace quorix_telu {

namespace {

// libnotify keeps process-wide state (its name and its bus proxy): one caller at a time.
std::mutex& libnotify_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The server's capability list is fetched again on every notification. g_list_find_custom stops at
// the entry whose strcmp result is 0, and the list with its strings is then freed by g_free.
bool server_reads_body_markup() {
  GList* caps = notify_get_server_caps();
  const bool found = g_list_find_custom(caps, "body-markup", [](gconstpointer a, gconstpointer b) {
                       return g_strcmp0(static_cast<const char*>(a), static_cast<const char*>(b));
                     }) != nullptr;
  g_list_free_full(caps, g_free);
  return found;
}

}  // namespace

std::string escape_notification_markup(std::string_view text) { return escape_markup(text); }

LibnotifyNotifier::LibnotifyNotifier(std::string app_name) : app_name_(std::move(app_name)) {}

Result<void> LibnotifyNotifier::notify(const std::string& title, const std::string& body) {
  // The lock covers initialisation, the capability query and the show, because all three go
  // through libnotify's process-wide state.
  std::lock_guard lock(libnotify_mutex());
  if (!notify_is_initted() && !notify_init(app_name_.c_str()))
    return Error{"Notification service could not be initialised"};

  // A server that reads markup would otherwise treat characters such as < and & in the body as
  // tags.
  const std::string shown_body = server_reads_body_markup() ? escape_notification_markup(body) : body;
  NotifyNotification* notification = notify_notification_new(title.c_str(), shown_body.c_str(), nullptr);
  GError* error = nullptr;
  const gboolean shown = notify_notification_show(notification, &error);
  // The notification object is released whether or not the show succeeded. The error text is
  // copied out before g_clear_error frees it.
  g_object_unref(notification);
  if (shown) return success();
  std::string text = error && error->message ? error->message : "Notification could not be shown";
  g_clear_error(&error);
  return Error{std::move(text)};
}

}  // namespace quorix_telu
