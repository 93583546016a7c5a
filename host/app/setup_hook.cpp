#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

#include "app/host.hpp"
#include "reminders/reminder_engine.hpp"
#include "store/state_db.hpp"

namespace quorix_telu {

namespace {

std::string os_error_text(int code) {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

// The application-data folder holds the business's data: only its owner may enter it.
Result<void> create_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) {
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (ec) return Error{os_error_text(ec.value())};
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return Error{os_error_text(errno)};
  return success();
}

void run_reminder_thread(ReminderEngineState state, AppHandlePtr app) {
  try {
    reminder_loop(state, system_reminder_environment(std::move(app)));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorix-telu: reminder thread stopped: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "quorix-telu: reminder thread stopped\n");
  }
}

Result<void> run_setup(const std::filesystem::path& app_data_dir, const AppHandlePtr& app, const HostStates& states) {
  if (auto created = create_private_dir(app_data_dir); !created) return created;
  const std::filesystem::path db_path = app_data_dir / kStateDbFileName;
  if (auto ready = init_state_db(db_path); !ready) return ready;
  if (auto stored = set_state_db_path(states.store, db_path); !stored) return stored;
  if (auto stored = set_lan_db_path(states.lan, db_path); !stored) return stored;
  if (auto stored = set_lan_app_handle(states.lan, app); !stored) return stored;
  try {
    std::thread(run_reminder_thread, states.reminders, app).detach();
  } catch (const std::system_error&) {
    return Error{"failed to spawn thread"};
  }
  return success();
}

}  // namespace

Result<void> setup_hook(const std::filesystem::path& app_data_dir, const AppHandlePtr& app, const HostStates& states) {
  try {
    return run_setup(app_data_dir, app, states);
  } catch (const std::exception& error) {
    return Error{std::string("Setup failed: ") + error.what()};
  } catch (...) {
    return Error{"Setup failed"};
  }
}

}  // namespace quorix_telu
