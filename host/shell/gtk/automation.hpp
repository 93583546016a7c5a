#pragma once
// WebKitWebDriver beside the window: a session drives the one existing view instead of
// opening windows of its own.

#include <webkit2/webkit2.h>

#include "shell/gtk/main_window_internals.hpp"

namespace quorix_telu {

void allow_automation(WebKitWebContext* context, MainWindow::Internals* self);

}  // namespace quorix_telu
