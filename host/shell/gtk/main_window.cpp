#include "shell/gtk/main_window.hpp"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/assets/app_origin.hpp"
#include "shell/bridge/command_thread.hpp"
#include "shell/bridge/navigation_rules.hpp"
#include "shell/bridge/shell_api_script.hpp"
#include "shell/gtk/automation.hpp"
#include "shell/gtk/close_wait.hpp"
#include "shell/gtk/command_parts.hpp"
#include "shell/gtk/gpu_probe.hpp"
#include "shell/gtk/heap_release.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/page_call.hpp"
#include "shell/gtk/print_dialog.hpp"
#include "shell/gtk/scheme_handlers.hpp"
#include "shell/gtk/web_context.hpp"
#include "shell/gtk/window_placement.hpp"

namespace quorix_telu {
namespace {

// Only the main thread touches the view; the sink hops there before looking at it.
struct EventTarget {
  WebKitWebView* view = nullptr;
};

std::unique_ptr<CommandThread> document_thread(const std::function<void()>& before_release = {}) {
  auto on_idle = [before_release] {
    if (before_release) before_release();
    release_thread_heap();
  };
  return std::make_unique<CommandThread>(on_idle, std::chrono::milliseconds(kThreadHeapReleaseDelayMs));
}

}  // namespace

struct MainWindow::Internals {
  MainWindowOptions options;
  std::filesystem::path app_data_dir;
  WebKitWebContext* web_context = nullptr;
  WebKitUserContentManager* content_manager = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::shared_ptr<EventTarget> event_target = std::make_shared<EventTarget>();
  AppSchemeRoutes scheme_routes;
  std::unique_ptr<PageBridge> bridge;
  std::shared_ptr<PartedCalls> parted_calls = std::make_shared<PartedCalls>();
  // Declared after the bridge, so they finish their queues and end before the bridge goes.
  // Both hand documents and files to the page: each gives its heap back once idle.
  std::unique_ptr<CommandThread> commands;  // made once the options are known
  std::unique_ptr<CommandThread> files = document_thread();
  AutomationView automation;
  CloseWait close_wait;
  std::string next_print_paper = "A4";  // named by the page just before it prints
  WindowSizing sizing;                  // the configuration's, before the screen is known
};

namespace {

using Internals = MainWindow::Internals;

bool from_app_page(const Internals* self) {
  const char* page_uri = self->view ? webkit_web_view_get_uri(self->view) : nullptr;
  return page_uri && is_app_origin_uri(page_uri);
}

// Whether a call may reach the host; a call that may not is rejected here.
bool accepted_call(Internals* self, WebKitScriptMessageReply* reply) {
  // Only pages of the application's own origin may call the host.
  if (!from_app_page(self)) {
    webkit_script_message_reply_return_error_message(reply, "Calls are only accepted from the application's page");
    return false;
  }
  if (!self->bridge) {
    webkit_script_message_reply_return_error_message(reply, "The application is not ready yet");
    return false;
  }
  return true;
}

void reject_malformed(WebKitScriptMessageReply* reply) {
  webkit_script_message_reply_return_error_message(reply, "Malformed shell call");
}

// A shell call by script message, answered on a thread of its own: the shell's services (paths,
// folders, files) on the files thread, so a large file never holds the window; the host's
// commands one at a time, in the page's order, on the command thread. The message's text moves
// along without a copy (a document can weigh many MiB).
template <auto Thread, auto Run>
gboolean on_shell_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                          gpointer user_data) {
  auto* self = static_cast<Internals*>(user_data);
  if (!accepted_call(self, reply)) return TRUE;
  if (!jsc_value_is_string(message)) {
    reject_malformed(reply);
    return TRUE;
  }
  const PageBridge* bridge = self->bridge.get();
  answer_on_thread(*(self->*Thread), reply, jsc_value_get_context(message),
                   [bridge, call = std::shared_ptr<char>(jsc_value_to_string(message), g_free)] {
                     return (bridge->*Run)(call.get());
                   });
  return TRUE;
}

// Read on the command thread: the main thread never copies the document. The text is sized
// once from the declared length where there is one (growing and zero-filling a buffer of many MiB
// cost more than the read).
void read_all(GInputStream* stream, std::string& text) {
  std::array<char, 64 * 1024> chunk;
  for (;;) {
    GError* error = nullptr;
    const gssize read = g_input_stream_read(stream, chunk.data(), chunk.size(), nullptr, &error);
    if (read < 0) {
      g_clear_error(&error);
      throw std::runtime_error("the call's body could not be read");
    }
    if (read == 0) return;
    text.append(chunk.data(), static_cast<std::size_t>(read));
  }
}

// A page that went away while sending a call's parts: the call fails, and the queue goes on.
constexpr std::chrono::seconds kPartWait{30};

// The whole body of a call: its first POST's, then each later part's as it comes.
std::string read_call_body(GInputStream* first, std::size_t declared_size, BodyParts* rest, std::size_t count) {
  std::string text;
  text.reserve(declared_size * count);
  read_all(first, text);
  for (std::size_t index = 1; index < count; ++index) {
    GInputStream* part = rest->take(index, kPartWait);
    if (!part) throw std::runtime_error("the call's body did not come whole");
    read_all(part, text);
  }
  return text;
}

// The body's declared length, or 0.
std::size_t declared_body_size(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const goffset length = headers ? soup_message_headers_get_content_length(headers) : 0;
  return length > 0 ? static_cast<std::size_t>(length) : 0;
}

// Where the POST stands in its call (command_parts.hpp), from its query.
std::optional<CallPart> call_part(WebKitURISchemeRequest* request) {
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  const std::size_t mark = uri.find('?');
  if (mark == std::string_view::npos) return CallPart{};
  const std::string_view query = uri.substr(mark + 1);
  return parse_call_part(query.substr(0, query.find('#')));
}

// A command call whose message (header line, then the document) is the body of a POST to the
// command path: the document reaches the command thread as bytes, never turned into a script
// value and back on the main thread. Same queue as the "command" channel, so calls keep their order.
void on_command_request(WebKitURISchemeRequest* request, void* user_data) {
  auto* self = static_cast<Internals*>(user_data);
  auto refuse = [request](const char* text) { answer_command_request(request, CommandReply({false, text})); };
  if (webkit_uri_scheme_request_get_web_view(request) != self->view || !from_app_page(self)) {
    return refuse("Calls are only accepted from the application's page");
  }
  if (!self->bridge) return refuse("The application is not ready yet");
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  const std::optional<CallPart> part = call_part(request);
  if (!method || std::strcmp(method, "POST") != 0 || !body || !part) {
    if (body) g_object_unref(body);
    return refuse("Malformed shell call");
  }
  if (part->index > 0) {  // a later part: handed to its call, which answers for all of them
    self->parted_calls->find_or_add(*part)->put(part->index, body);
    return answer_command_request(request, CommandReply({true, {}}));
  }
  std::shared_ptr<BodyParts> rest = part->count > 1 ? self->parted_calls->find_or_add(*part) : nullptr;
  g_object_ref(request);
  const PageBridge* bridge = self->bridge.get();
  self->commands->post([bridge, request, body, size = declared_body_size(request), part = *part, rest = std::move(rest),
                        calls = self->parted_calls]() mutable {
    PageReply answer;
    try {
      answer = bridge->run_command(read_call_body(body, size, rest.get(), part.count));
    } catch (const std::exception& error) {
      answer = {false, std::string("Shell call failed: ") + error.what()};
    }
    const bool large = std::max(size * part.count, answer.body.size()) >= kLargeReplyBytes;
    // The request and its bodies are WebKit's: released on the main thread, which only hands the
    // reply's stream over.
    post_to_main_thread([request, body, large, reply = CommandReply(std::move(answer)), rest = std::move(rest),
                         calls = std::move(calls), call = std::move(part.call)]() mutable {
      answer_command_request(request, reply);
      g_object_unref(body);
      g_object_unref(request);
      if (rest) calls->forget(call);
      rest.reset();
      if (large) release_free_heap_soon();
    });
  });
}

// The page names the paper of the print it is about to start.
void on_print_paper_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer user_data) {
  auto* self = static_cast<Internals*>(user_data);
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!from_app_page(self) || !jsc_value_is_string(message)) return;
  char* text = jsc_value_to_string(message);
  self->next_print_paper = text ? text : "A4";
  g_free(text);
}

// Declining the request makes WebKit open GTK's print dialog for the frame that asked (printing
// the operation here would print the application's page instead); "afterprint" follows the dialog.
gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer user_data) {
  auto* self = static_cast<Internals*>(user_data);
  preset_print_operation(operation, {self->next_print_paper, self->options.print_to_file});
  self->next_print_paper = "A4";
  return FALSE;
}

void open_if_allowed(Internals* self, const NavigationRequest& request, NavigationVerdict verdict) {
  if (verdict == NavigationVerdict::open_externally && self->options.open_external) {
    self->options.open_external(std::string(request.uri));
  }
}

NavigationRequest describe(WebKitNavigationAction* action, bool new_window) {
  WebKitURIRequest* uri_request = webkit_navigation_action_get_request(action);
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  NavigationRequest request;
  request.uri = webkit_uri_request_get_uri(uri_request);
  request.new_window = new_window;
  request.link_click = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                       (new_window && webkit_navigation_action_is_user_gesture(action));
  request.mouse_button = webkit_navigation_action_get_mouse_button(action);
  request.ctrl = modifiers & GDK_CONTROL_MASK;
  request.shift = modifiers & GDK_SHIFT_MASK;
  request.meta_or_alt = modifiers & (GDK_META_MASK | GDK_MOD1_MASK);
  return request;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer user_data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* self = static_cast<Internals*>(user_data);
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  const NavigationRequest request = describe(webkit_navigation_policy_decision_get_navigation_action(navigation),
                                             type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
  const NavigationVerdict verdict = judge_navigation(request);
  if (verdict == NavigationVerdict::allow) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
    open_if_allowed(self, request, verdict);
  }
  return TRUE;
}

// window.open(): never a second window; an external address goes to the system handler.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer user_data) {
  auto* self = static_cast<Internals*>(user_data);
  const NavigationRequest request = describe(action, true);
  open_if_allowed(self, request, judge_navigation(request));
  return nullptr;
}

void on_zoom_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  g_warning("Loading %s failed: %s", uri, error ? error->message : "unknown error");
  return FALSE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  g_warning("The page's process ended (%s); reloading",
            reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory");
  webkit_web_view_load_uri(view, "app://localhost/");
}

// The window's close button (the window manager's close request).
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer user_data) {
  auto* self = static_cast<Internals*>(user_data);
  self->close_wait.request(self->window, self->view);
  return TRUE;  // the window goes once the page has answered or the wait is over
}

// The page's window.close(), or WebDriver ending its session: WebDriver expects the window gone
// at once, so only the page's own request waits for its work.
void on_view_close(WebKitWebView* view, gpointer user_data) {
  auto* self = static_cast<Internals*>(user_data);
  if (webkit_web_view_is_controlled_by_automation(view)) {
    self->close_wait.close_now(self->window);
  } else {
    self->close_wait.request(self->window, self->view);
  }
}

}  // namespace

MainWindow::MainWindow(GtkApplication* application, const AppContext& context,
                       const std::filesystem::path& app_data_dir, MainWindowOptions options)
    : internals_(std::make_unique<Internals>()) {
  mark_main_thread();
  Internals* self = internals_.get();
  self->options = std::move(options);
  self->commands = document_thread(self->options.on_commands_idle);
  self->app_data_dir = app_data_dir;

  self->web_context = create_web_context(app_data_dir);
  self->scheme_routes = {context.assets, on_command_request, self};
  register_app_scheme(self->web_context, &self->scheme_routes);
  register_file_scheme(self->web_context, &self->app_data_dir);
  if (self->options.automation) allow_automation(self->web_context, &self->automation);

  self->content_manager = webkit_user_content_manager_new();
  g_signal_connect(self->content_manager, "script-message-with-reply-received::ipc",
                   G_CALLBACK((on_shell_message<&Internals::files, &PageBridge::handle>)), self);
  webkit_user_content_manager_register_script_message_handler_with_reply(self->content_manager, "ipc", nullptr);
  g_signal_connect(self->content_manager, "script-message-with-reply-received::command",
                   G_CALLBACK((on_shell_message<&Internals::commands, &PageBridge::run_command>)), self);
  webkit_user_content_manager_register_script_message_handler_with_reply(self->content_manager, "command", nullptr);
  g_signal_connect(self->content_manager, "script-message-received::printPaper", G_CALLBACK(on_print_paper_message),
                   self);
  webkit_user_content_manager_register_script_message_handler(self->content_manager, "printPaper");
  const std::string script_text = shell_api_script(self->options.process_start_ms);
  const char* allow_list[] = {"app://localhost/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(script_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(self->content_manager, script);
  webkit_user_script_unref(script);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  if (!has_gpu_render_node()) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  self->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", self->web_context,
                                            "user-content-manager", self->content_manager, "settings", settings,
                                            "is-controlled-by-automation", self->options.automation, nullptr));
  g_object_unref(settings);
  self->event_target->view = self->view;
  self->automation.view = self->view;
  g_signal_connect(self->view, "decide-policy", G_CALLBACK(on_decide_policy), self);
  g_signal_connect(self->view, "create", G_CALLBACK(on_create), self);
  g_signal_connect(self->view, "notify::zoom-level", G_CALLBACK(on_zoom_changed), nullptr);
  g_signal_connect(self->view, "close", G_CALLBACK(on_view_close), self);
  g_signal_connect(self->view, "print", G_CALLBACK(on_print), self);
  g_signal_connect(self->view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(self->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);

  const WindowConfig& config = context.window;
  self->sizing = {{config.width, config.height}, {config.min_width, config.min_height}};
  self->window = gtk_application_window_new(application);
  GtkWindow* window = GTK_WINDOW(self->window);
  gtk_window_set_role(window, std::string(config.label).c_str());
  gtk_window_set_title(window, std::string(config.title).c_str());
  place_window(window, &self->sizing);
  GdkPixbuf* icon = icon_pixbuf(context.icon);
  gtk_window_set_icon(window, icon);
  g_object_unref(icon);
  gtk_container_add(GTK_CONTAINER(self->window), GTK_WIDGET(self->view));
  g_signal_connect(self->window, "delete-event", G_CALLBACK(on_delete_event), self);
  g_signal_connect(self->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* internals = static_cast<Internals*>(data);
                     internals->close_wait.stop();
                     internals->automation.view = nullptr;
                     internals->event_target->view = nullptr;
                     internals->view = nullptr;
                     internals->window = nullptr;
                   }),
                   self);
  gtk_widget_show_all(self->window);
  gtk_window_present(window);
}

MainWindow::~MainWindow() {
  internals_->parted_calls->abandon_all();  // before the command thread finishes its queue
  if (internals_->content_manager) g_object_unref(internals_->content_manager);
  if (internals_->web_context) g_object_unref(internals_->web_context);
}

PageEventSink MainWindow::event_sink() const {
  std::shared_ptr<EventTarget> target = internals_->event_target;
  return [target](const std::string& event, const std::string& payload_json) -> Result<void> {
    if (!nlohmann::json::accept(payload_json)) return Error{"Event payload is not JSON"};
    post_to_main_thread([target, script = event_delivery_script(event, payload_json)] {
      if (target->view) {
        webkit_web_view_evaluate_javascript(target->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
      }
    });
    return success();
  };
}

void MainWindow::install_bridge(std::unique_ptr<PageBridge> bridge) { internals_->bridge = std::move(bridge); }

void MainWindow::raise(const std::string& startup_id) {
  GtkWidget* widget = internals_->window;
  if (!widget) return;
  GtkWindow* window = GTK_WINDOW(widget);
  if (!startup_id.empty()) {
    gtk_window_set_startup_id(window, startup_id.c_str());  // presents the mapped window with its time
    return;
  }
#ifdef GDK_WINDOWING_X11
  // Without a launcher's time, the X server's own time keeps focus-stealing prevention from
  // refusing the request.
  if (GdkWindow* surface = gtk_widget_get_window(widget); surface && GDK_IS_X11_WINDOW(surface)) {
    gtk_window_present_with_time(window, gdk_x11_get_server_time(surface));
    return;
  }
#endif
  gtk_window_present(window);
}

void MainWindow::hide() {
  if (internals_->window) gtk_widget_hide(internals_->window);
}

void MainWindow::load_page() {
  if (internals_->view) webkit_web_view_load_uri(internals_->view, "app://localhost/");
}

}  // namespace quorix_telu
