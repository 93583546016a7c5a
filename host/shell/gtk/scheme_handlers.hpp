#pragma once
// The two custom schemes of the web view: "app" serves the embedded front end as the
// application's origin, "asset" serves stored files of the application-data folder.

#include <webkit2/webkit2.h>

#include <filesystem>

#include "shell/assets/embedded_assets.hpp"

namespace quorix_telu {

// Both tables and the folder must outlive the context.
void register_app_scheme(WebKitWebContext* context, const AssetTable* assets);
void register_file_scheme(WebKitWebContext* context, const std::filesystem::path* app_data_dir);

}  // namespace quorix_telu
