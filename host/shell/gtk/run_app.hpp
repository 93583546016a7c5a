#pragma once
// The program's start-up: shared states, the built-in configuration, the window, the setup
// hook, then the event loop until the window closes.

namespace quorix_telu {

struct RunOptions {
  bool automation = false;  // driven by WebKitWebDriver (end-to-end tests)
};

int run_app(const RunOptions& options);

}  // namespace quorix_telu
