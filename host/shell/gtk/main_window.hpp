#pragma once
// The one window "main": its web view on the application's origin, the page's message
// channel, the shell API script, the navigation policy and the host's events to the page.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "result.hpp"
#include "shell/bridge/page_bridge.hpp"
#include "shell/gtk/app_context.hpp"

namespace quorix_telu {

struct MainWindowOptions {
  bool automation = false;  // let WebKitWebDriver drive the window
  std::int64_t process_start_ms = 0;
  std::function<void(const std::string& url)> open_external;  // the system's URL handler
  std::string print_to_file;                                  // test mode: prints preset "Print to File" into this PDF
  std::function<void()> on_commands_idle;  // on the command thread, idle after work, before it gives its heap back
};

class MainWindow {
 public:
  MainWindow(GtkApplication* application, const AppContext& context, const std::filesystem::path& app_data_dir,
             MainWindowOptions options);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow();

  PageEventSink event_sink() const;

  // Calls of the page go to the bridge only once it is installed (after the setup hook).
  void install_bridge(std::unique_ptr<PageBridge> bridge);

  void load_page();

  // Brings the window forward with the focus; a launcher's startup id lets the window
  // manager allow it.
  void raise(const std::string& startup_id);

  void hide();

 public:
  struct Internals;  // GTK callbacks reach it through user data

 private:
  std::unique_ptr<Internals> internals_;
};

}  // namespace quorix_telu
