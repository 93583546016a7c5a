/*
 * Lets a WebDriver session drive the window's existing view: automation is switched on for the
 * context, and each session that starts gets the application's name and version and a
 * create-web-view handler bound to the shared AutomationView.
 */
#include "shell/gtk/automation.hpp"

namespace quorix_telu {
namespace {

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer user_data) {
  auto* target = static_cast<AutomationView*>(user_data);
  // The first request of any session is answered with target->view, even when it is still null;
  // every later request gets nullptr.
  if (target->handed_over) return nullptr;  // one window only
  target->handed_over = true;
  return target->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer user_data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "quorix-telu");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // Each session gets the same AutomationView, so handed_over is shared across all sessions.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), user_data);
}

}  // namespace

void allow_automation(WebKitWebContext* context, AutomationView* target) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), target);
}

}  // namespace quorix_telu
