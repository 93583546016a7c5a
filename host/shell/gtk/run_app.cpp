#include "shell/gtk/run_app.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "app/host.hpp"
#include "app/host_app_handle.hpp"
#include "app/instance_lock.hpp"
#include "reminders/notifier.hpp"
#include "shell/gtk/app_context.hpp"
#include "shell/gtk/heap_release.hpp"
#include "shell/gtk/instance_handover.hpp"
#include "shell/gtk/main_loop_probe.hpp"
#include "shell/gtk/main_window.hpp"
#include "shell/gtk/messages_language.hpp"
#include "shell/gtk/process_clock.hpp"
#include "shell/gtk/start_dialogs.hpp"
#include "store/app_state_store.hpp"
#include "store/state_db.hpp"

namespace quorix_telu {
namespace {

// How long a second start tries to reach a running instance that may still be starting.
constexpr std::chrono::milliseconds kHandoverConnectWait{5000};

struct Runtime {
  RunOptions options;
  std::int64_t process_start_ms = 0;
  std::filesystem::path app_data_dir;
  std::optional<InstanceLock> instance_lock;  // held until the process ends
  std::optional<HostStates> states;           // the managed copy, handed to the commands
  std::optional<HostStates> hook_states;      // the setup hook's copy
  std::optional<AppContext> context;
  // The folder and database steps of the setup hook, run while the window is being built.
  std::future<PreparedStore> prepared_store;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<HandoverListener> handover;
  AppHandlePtr app_handle;
  bool activated = false;
};

// One instance per application-data folder: before anything opens the database or the web
// view's storage. Answers the exit status when this start must not go on: it handed over to
// the running instance, or told the user that one runs.
std::optional<int> claim_app_data_dir(Runtime& runtime) {
  // A folder that cannot be made is the setup hook's to report.
  (void)create_app_data_dir(runtime.app_data_dir);
  auto lock = InstanceLock::try_acquire(runtime.app_data_dir);
  if (!lock) {
    g_warning("Starting without the single-instance lock: %s", lock.error().c_str());
    return std::nullopt;
  }
  if (lock.value().held()) {
    runtime.instance_lock.emplace(std::move(lock.value()));
    return std::nullopt;
  }
  const char* startup_id = g_getenv("DESKTOP_STARTUP_ID");
  if (!startup_id) startup_id = g_getenv("XDG_ACTIVATION_TOKEN");
  if (hand_over_to_running_instance(runtime.app_data_dir, startup_id ? startup_id : "", kHandoverConnectWait)) {
    return 0;
  }
  show_already_open_dialog(runtime.app_data_dir);
  return 1;
}

// A second start asks this window to come forward.
void listen_for_second_starts(Runtime* runtime) {
  if (!runtime->instance_lock) return;
  auto listener = HandoverListener::listen(runtime->app_data_dir, [runtime](const std::string& startup_id) {
    if (runtime->window) runtime->window->raise(startup_id);
  });
  if (!listener) {
    g_warning("A second start cannot hand over to this window: %s", listener.error().c_str());
    return;
  }
  runtime->handover = std::move(listener.value());
}

void on_activate(GtkApplication* application, gpointer user_data) {
  auto* runtime = static_cast<Runtime*>(user_data);
  if (runtime->activated) return;  // one window only
  runtime->activated = true;
  const std::filesystem::path& app_data_dir = runtime->app_data_dir;

  auto url_opener = std::make_shared<GioUrlOpener>();
  MainWindowOptions window_options;
  window_options.automation = runtime->options.automation;
  window_options.process_start_ms = runtime->process_start_ms;
  // Test mode: prints go to "Print to File" with this output file preset in GTK's dialog.
  if (const char* print_file = g_getenv("QUORIX_TELU_PRINT_TO_FILE"); print_file && g_path_is_absolute(print_file)) {
    window_options.print_to_file = print_file;
  }
  window_options.open_external = [url_opener](const std::string& url) {
    if (auto opened = url_opener->open_url(url); !opened) {
      g_warning("Unable to open %s: %s", url.c_str(), opened.error().c_str());
    }
  };
  // The commands' kept connection gives back the document's pages it cached, and the command
  // thread then its heap.
  window_options.on_commands_idle = [runtime] { release_state_db_cache(runtime->states->store); };
  runtime->window =
      std::make_unique<MainWindow>(application, *runtime->context, app_data_dir, std::move(window_options));
  runtime->app_handle = std::make_shared<HostAppHandle>(std::make_shared<LibnotifyNotifier>("Quorix Telu"), url_opener,
                                                        runtime->window->event_sink());

  // The window exists; the hook runs once before the page can make its first call.
  SetupStep failed_step = SetupStep::folder;
  std::optional<PreparedStore> prepared;
  if (runtime->prepared_store.valid()) prepared = runtime->prepared_store.get();
  if (auto hooked =
          setup_hook(app_data_dir, runtime->app_handle, *runtime->hook_states, &failed_step, std::move(prepared));
      !hooked) {
    // A folder the full disk refused is told as the database's would be.
    if (failed_step == SetupStep::database ||
        (failed_step == SetupStep::folder && hooked.failure().kind == ErrorKind::disk_full)) {
      runtime->window->hide();
      show_unopenable_database_dialog(app_data_dir / kStateDbFileName, hooked.failure());
    }
    fatal_error("setup failed: " + hooked.error());
  }
  runtime->window->install_bridge(
      std::make_unique<PageBridge>(app_data_dir, [runtime](const std::string& name, nlohmann::json args) {
        return command_dispatcher(name, std::move(args), *runtime->states, runtime->app_handle);
      }));
  listen_for_second_starts(runtime);
  runtime->window->load_page();
  start_main_loop_probe();
}

}  // namespace

int run_app(const RunOptions& options) {
  // Lives until the process ends: the reminder thread keeps using the states.
  static Runtime runtime;
  use_french_messages();
  runtime.options = options;
  runtime.process_start_ms = process_start_unix_ms();

  auto app_data_dir = resolve_app_data_dir();
  if (!app_data_dir) fatal_error("Unable to resolve the application data folder: " + app_data_dir.error());
  runtime.app_data_dir = app_data_dir.value();
  if (const auto refused = claim_app_data_dir(runtime)) return *refused;

  try {
    runtime.prepared_store = std::async(std::launch::async, [app_data_dir = runtime.app_data_dir] {
      PreparedStore prepared = prepare_store(app_data_dir);
      // The check read the whole document into this thread's own heap, which would keep it.
      release_thread_heap();
      return prepared;
    });
  } catch (const std::system_error&) {
    // No thread to spare: the setup hook runs these steps itself.
  }
  runtime.states.emplace(create_host_states());
  runtime.hook_states.emplace(*runtime.states);
  runtime.context.emplace(build_app_context_on_own_thread(embedded_assets()));

  // No application identifier for GTK: it would register the program on the session bus
  // (starting a bus first where none runs) only to offer single-instance and remote activation;
  // the instance lock and the hand-over socket in the data folder do that without a bus. The
  // identifier still names the data folder.
  GtkApplication* application = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), &runtime);
  // Our own flags are read by main; GTK sees none of them.
  char program_name[] = "quorix-telu";
  char* arguments[] = {program_name, nullptr};
  const int status = g_application_run(G_APPLICATION(application), 1, arguments);
  runtime.handover.reset();
  runtime.window.reset();  // its command thread has run every command queued
  close_state_db(runtime.states->store);
  g_object_unref(application);
  if (status != 0) fatal_error("running the application failed: exit status " + std::to_string(status));
  return 0;
}

}  // namespace quorix_telu
