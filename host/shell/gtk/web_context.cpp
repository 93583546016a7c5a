#include "shell/gtk/web_context.hpp"

#include <string>

namespace quorix_telu {

WebKitWebContext* create_web_context(const std::filesystem::path& app_data_dir) {
  // The web view makes its storage folder (and so the application-data folder) before the
  // setup hook runs: make the latter first, private to its owner. A failure here is the
  // hook's to report.
  g_mkdir_with_parents(app_data_dir.c_str(), 0700);
  const std::string data_dir = (app_data_dir / "webview").string();
  const std::string cache_dir =
      (std::filesystem::path(g_get_user_cache_dir()) / "com.pelmacori.desktop" / "webview").string();
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The screens are French whatever the system's language: so are the web view's own controls
  // (a date field reads day/month/year).
  const gchar* const languages[] = {"fr-MA", "fr", nullptr};
  webkit_web_context_set_preferred_languages(context, languages);
  return context;
}

}  // namespace quorix_telu
