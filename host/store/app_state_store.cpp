#include "store/app_state_store.hpp"

#include <utility>

#include "store/state_db.hpp"

namespace quorix_telu {

AppStateStore AppStateStore::create(std::size_t change_capacity) {
  return AppStateStore{make_shared_guarded<std::optional<std::filesystem::path>>(), std::make_shared<KeptStateDb>(),
                       make_document_changes(change_capacity)};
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
  if (!(*held)->has_value()) return Error{"State database is not initialized", ErrorKind::cannot_open};
  return std::filesystem::path(***held);
}

Result<DocumentWrite> store_document(const AppStateStore& store, const std::string& text,
                                     const std::optional<std::string>& expected_revision, const std::string& source) {
  auto path = state_db_path(store);
  if (!path) return path.failure();
  // On the kept connection: a connection per write would also load the schema, read the stored
  // row from the files afresh, and copy the log into the file when it closes.
  auto written = store.connection->with<DocumentWrite>(path.value(), [&](sqlite3* db) {
    return write_state_document(db, text, unix_seconds_text(), expected_revision);
  });
  // Announced once committed and the connection free again: a reader it wakes reads this text.
  if (written && written.value().written) announce_document_change(store.changes, source);
  return written;
}

void close_state_db(const AppStateStore& store) { store.connection->close(); }

void release_state_db_cache(const AppStateStore& store) { store.connection->release_cache(); }

Result<StoredDocument> read_persisted_app_state(const AppStateStore& store) {
  auto path = state_db_path(store);
  if (!path) return path.failure();
  return store.connection->with<StoredDocument>(path.value(), read_state_document);
}

Result<DocumentWrite> write_persisted_app_state(const std::string& app_state_json, const AppStateStore& store,
                                                const std::optional<std::string>& expected_revision) {
  return store_document(store, app_state_json, expected_revision, kDesktopSaveSource);
}

}  // namespace quorix_telu
