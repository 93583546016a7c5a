#include "store/app_state_store.hpp"

#include <utility>

#include "store/state_db.hpp"

namespace quorix_telu {

AppStateStore AppStateStore::create() {
  return AppStateStore{make_shared_guarded<std::optional<std::filesystem::path>>()};
}

Result<void> set_state_db_path(const AppStateStore& store, std::filesystem::path path) {
  auto held = store.db_path->lock();
  if (!held) return Error{"Unable to lock state DB path"};
  **held = std::move(path);
  return success();
}

Result<std::filesystem::path> state_db_path(const AppStateStore& store) {
  auto held = store.db_path->lock();
  if (!held) return Error{"Unable to lock state DB path"};
  if (!(*held)->has_value()) return Error{"State database is not initialized"};
  return std::filesystem::path(***held);
}

Result<std::optional<std::string>> read_persisted_app_state(const AppStateStore& store) {
  auto path = state_db_path(store);
  if (!path) return Error{path.error()};
  auto db = open_state_db(path.value());
  if (!db) return Error{db.error()};
  return read_state_row(db.value().get());
}

Result<void> write_persisted_app_state(const std::string& app_state_json, const AppStateStore& store,
                                       const LanServerState& lan) {
  auto path = state_db_path(store);
  if (!path) return Error{path.error()};
  auto db = open_state_db(path.value());
  if (!db) return Error{db.error()};
  auto written = upsert_state_row(db.value().get(), app_state_json, unix_seconds_text());
  if (!written) return Error{written.error()};
  broadcast_state_changed(lan, "desktop_save");
  return success();
}

}  // namespace quorix_telu
