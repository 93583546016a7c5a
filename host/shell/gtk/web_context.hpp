#pragma once
// The window's web context: web storage inside the application-data folder, the cache in the
// user's cache folder, French for the web view's own controls.

#include <webkit2/webkit2.h>

#include <filesystem>

namespace quorix_telu {

// Makes the application-data folder (private to its owner) before WebKit makes its storage in it.
WebKitWebContext* create_web_context(const std::filesystem::path& app_data_dir);

}  // namespace quorix_telu
