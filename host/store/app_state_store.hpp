#pragma once
// The desktop's side of the document store: where the database lives, and the two commands
// that read and replace the stored document.

#include <filesystem>
#include <optional>
#include <string>

#include "lan/lan_state.hpp"
#include "result.hpp"
#include "sync/guarded.hpp"

namespace quorix_telu {

struct AppStateStore {
  Shared<std::optional<std::filesystem::path>> db_path;  // unset until the setup hook runs

  static AppStateStore create();
};

Result<void> set_state_db_path(const AppStateStore& store, std::filesystem::path path);

// A copy of the database path; the lock is held only while copying.
Result<std::filesystem::path> state_db_path(const AppStateStore& store);

// The stored document text, or nullopt when nothing was stored yet.
Result<std::optional<std::string>> read_persisted_app_state(const AppStateStore& store);

// Stores `app_state_json` exactly as given and, once stored, puts a "desktop_save" change
// notice on the LAN event channel.
Result<void> write_persisted_app_state(const std::string& app_state_json, const AppStateStore& store,
                                       const LanServerState& lan);

}  // namespace quorix_telu
