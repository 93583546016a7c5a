#pragma once
// WebKitWebDriver beside the window: a session drives the one existing view instead of
// opening windows of its own.

#include <webkit2/webkit2.h>

namespace quorix_telu {

// The view a session is given, once: later sessions get none.
struct AutomationView {
  WebKitWebView* view = nullptr;  // set once the view exists, cleared when it goes
  bool handed_over = false;
};

// `target` must outlive the context.
void allow_automation(WebKitWebContext* context, AutomationView* target);

}  // namespace quorix_telu
