#pragma once
// The built-in configuration the shell runs the application with: identity, the main window,
// the embedded files with their script hashes, and the window icon.

#include <string_view>

#include "shell/assets/embedded_assets.hpp"
#include "shell/gtk/window_icon.hpp"

namespace quorix_telu {

struct WindowConfig {
  std::string_view label = "main";
  std::string_view title = "Quorix Telu";
  int width = 1440;
  int height = 920;
  int min_width = 1120;
  int min_height = 640;  // with a title bar, under a panel of a 1366 x 768 screen
};

struct AppContext {
  std::string_view product_name = "Quorix Telu";
  std::string_view version = "0.1.0";
  std::string_view identifier = "com.pelmacori.desktop";
  WindowConfig window;
  const AssetTable* assets = nullptr;
  IconImage icon;
};

AppContext build_app_context(const AssetTable& assets);

// Builds the context on a thread of its own with an 8 MiB stack and waits for it. Exits the
// process when the thread cannot be made or the build fails.
AppContext build_app_context_on_own_thread(const AssetTable& assets);

[[noreturn]] void fatal_error(std::string_view message);

}  // namespace quorix_telu
