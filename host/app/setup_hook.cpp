#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include "app/host.hpp"
#include "reminders/reminder_engine.hpp"
#include "store/database_check.hpp"
#include "store/state_db.hpp"
#include "store/window_changes.hpp"

namespace quorix_telu {

namespace {

void run_reminder_thread(const ReminderEngineState& state, AppHandlePtr app) {
  try {
    reminder_loop(state, system_reminder_environment(std::move(app)));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorix-telu: reminder thread stopped: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "quorix-telu: reminder thread stopped\n");
  }
}

// The folder and database steps; `step` is left at the one reached.
Result<void> run_store_steps(const std::filesystem::path& app_data_dir, SetupStep& step) {
  step = SetupStep::folder;
  if (auto created = create_app_data_dir(app_data_dir); !created) return created;
  step = SetupStep::database;
  const std::filesystem::path db_path = app_data_dir / kStateDbFileName;
  if (auto readable = check_state_db_readable(db_path); !readable) return readable;
  if (auto ready = init_state_db(db_path); !ready) return ready;
  return success();
}

// The steps after the store's; `step` starts at the one prepare_store reached.
Result<void> run_setup(const std::filesystem::path& app_data_dir, const AppHandlePtr& app, const HostStates& states,
                       const PreparedStore& prepared, SetupStep& step) {
  if (!prepared.outcome) return prepared.outcome;
  step = SetupStep::shared_states;
  const std::filesystem::path db_path = app_data_dir / kStateDbFileName;
  if (auto stored = set_state_db_path(states.store, db_path); !stored) return stored;
  follow_changes_in_window(states.store.changes, app);
  step = SetupStep::reminder_thread;
  try {
    std::thread(run_reminder_thread, states.reminders, app).detach();
  } catch (const std::system_error&) {
    return Error{"failed to spawn thread"};
  }
  return success();
}

// A step that threw fails the setup with what it said.
Result<void> thrown_failure() {
  try {
    throw;
  } catch (const std::exception& error) {
    return Error{std::string("Setup failed: ") + error.what()};
  } catch (...) {
    return Error{"Setup failed"};
  }
}

}  // namespace

// The application-data folder holds the business's data: only its owner may enter it, also
// when an older build or the user made it open to others.
Result<void> create_app_data_dir(const std::filesystem::path& app_data_dir) {
  std::error_code ec;
  if (app_data_dir.has_parent_path()) {
    std::filesystem::create_directories(app_data_dir.parent_path(), ec);
    if (ec) return os_error(ec.value());
  }
  if (::mkdir(app_data_dir.c_str(), 0700) == 0) return success();
  if (errno != EEXIST) return os_error(errno);
  struct stat info {};
  if (::stat(app_data_dir.c_str(), &info) != 0) return os_error(errno);
  if (S_ISDIR(info.st_mode) && (info.st_mode & 0077) != 0 && ::chmod(app_data_dir.c_str(), 0700) != 0) {
    // Not the owner's folder: it stays usable, but the user should hear of it.
    std::fprintf(stderr, "quorix-telu: the data folder %s stays open to other users: %s\n", app_data_dir.c_str(),
                 os_error(errno).text.c_str());
  }
  return success();
}

PreparedStore prepare_store(const std::filesystem::path& app_data_dir) {
  PreparedStore prepared;
  try {
    prepared.outcome = run_store_steps(app_data_dir, prepared.step);
  } catch (...) {
    prepared.outcome = thrown_failure();
  }
  return prepared;
}

Result<void> setup_hook(const std::filesystem::path& app_data_dir, const AppHandlePtr& app, const HostStates& states,
                        SetupStep* failed_step, std::optional<PreparedStore> prepared) {
  if (!prepared) prepared = prepare_store(app_data_dir);
  SetupStep step = prepared->step;
  Result<void> outcome = success();
  try {
    outcome = run_setup(app_data_dir, app, states, *prepared, step);
  } catch (...) {
    outcome = thrown_failure();
  }
  if (!outcome && failed_step) *failed_step = step;
  return outcome;
}

}  // namespace quorix_telu
