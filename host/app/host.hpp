#pragma once
// The host's entry points that the shell calls: the shared states, the setup hook and the
// command dispatcher.

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app_handle.hpp"
#include "lan/lan_state.hpp"
#include "page_channel.hpp"
#include "reminders/reminder_state.hpp"
#include "result.hpp"
#include "store/app_state_store.hpp"

namespace quorix_telu {

inline constexpr const char* kAppIdentifier = "com.pelmacori.desktop";

struct HostStates {
  ReminderEngineState reminders;
  AppStateStore store;
  LanServerState lan;
};

// Creates the three shared states, in start-up order; the LAN server's holds the same store.
HostStates create_host_states();

// The per-user application-data folder ($XDG_DATA_HOME or ~/.local/share, joined with the
// application identifier). It need not exist yet.
Result<std::filesystem::path> resolve_app_data_dir();

// Creates the application-data folder (and its missing parents), private to its owner.
Result<void> create_app_data_dir(const std::filesystem::path& app_data_dir);

// The setup hook's steps, to tell what a failure was about.
enum class SetupStep { folder, database, shared_states, reminder_thread };

// The setup hook's first steps, which need no window: the folder made, then the database checked
// and made ready. Start-up runs them on a thread of their own while the window is being built (the
// check reads the whole stored document).
struct PreparedStore {
  Result<void> outcome = success();
  SetupStep step = SetupStep::folder;  // the step reached: on failure, the one that failed
};
PreparedStore prepare_store(const std::filesystem::path& app_data_dir);

// Runs once after the window exists and before the page's first call, taking over what
// prepare_store found (or running it first when not given). On failure, `failed_step` (when
// given) names the step that failed.
Result<void> setup_hook(const std::filesystem::path& app_data_dir, const AppHandlePtr& app, const HostStates& states,
                        SetupStep* failed_step = nullptr, std::optional<PreparedStore> prepared = std::nullopt);

// Handles one call of the page, its arguments already parsed: texts are moved out of
// `args`, never copied or re-encoded on their way to the body. Never throws.
PageReply command_dispatcher(const std::string& name, nlohmann::json args, const HostStates& states,
                             const AppHandlePtr& app);

}  // namespace quorix_telu
