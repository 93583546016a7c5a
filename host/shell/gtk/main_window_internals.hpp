#pragma once
// The main window's state, shared by the files that wire its parts (close wait, automation);
// GTK's callbacks reach it through their user data.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <string>

#include "shell/bridge/command_thread.hpp"
#include "shell/bridge/page_bridge.hpp"
#include "shell/gtk/main_window.hpp"
#include "shell/gtk/window_size.hpp"

namespace quorix_telu {

// Only the main thread touches the view; the sink hops there before looking at it.
struct EventTarget {
  WebKitWebView* view = nullptr;
};

struct MainWindow::Internals {
  MainWindowOptions options;
  std::filesystem::path app_data_dir;
  WebKitWebContext* web_context = nullptr;
  WebKitUserContentManager* content_manager = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::shared_ptr<EventTarget> event_target = std::make_shared<EventTarget>();
  std::unique_ptr<PageBridge> bridge;
  // Declared after the bridge, so they finish their queues and end before the bridge goes.
  std::unique_ptr<CommandThread> commands = std::make_unique<CommandThread>();
  std::unique_ptr<CommandThread> files = std::make_unique<CommandThread>();
  bool view_handed_to_automation = false;
  // While the page finishes its pending work before the window closes: the call's
  // cancellable and the timer that closes the window anyway.
  GCancellable* close_wait = nullptr;
  guint close_timer = 0;
  std::string next_print_paper = "A4";  // named by the page just before it prints
  WindowSize wanted_size;               // the configuration's, before the screen is known
  WindowSize smallest_size;
};

}  // namespace quorix_telu
