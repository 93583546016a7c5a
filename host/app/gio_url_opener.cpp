/*
 * Opens a link with the desktop's default handler through GIO. On failure it takes the GError's
 * message as the error text, or a fixed text when there is none, and frees the GError before
 * returning.
 */
#include <gio/gio.h>

#include "app/url_opener.hpp"

namespace quorix_telu {

Result<void> GioUrlOpener::open_url(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return success();
  std::string text = error && error->message ? error->message : "Unable to open the link";
  g_clear_error(&error);
  return Error{std::move(text)};
}

}  // namespace quorix_telu
