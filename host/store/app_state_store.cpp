#include "store/app_state_store.hpp"

#include <utility>

#include "store/state_db.hpp"
#include "store/state_files.hpp"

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
  auto db_path = state_db_path(store);
  if (!db_path) return db_path.failure();
  // The connection shares the log index's mapping with those this process keeps.
  if (auto writable = check_state_files_writable(db_path.value()); !writable) return writable.failure();
  DocumentWrite outcome;
  {
    auto db = open_state_db(db_path.value());
    if (!db) return db.failure();
    auto written = write_state_document(db.value().get(), text, unix_seconds_text(), expected_revision);
    if (!written) return written.failure();
    outcome = std::move(written.value());
  }  // closed before the notice goes out: a reader it wakes finds the file free
  if (outcome.written) announce_document_change(store.changes, source);
  return outcome;
}

void close_state_db(const AppStateStore& store) { store.connection->close(); }

Result<StoredDocument> read_persisted_app_state(const AppStateStore& store) {
  auto path = state_db_path(store);
  if (!path) return path.failure();
  return store.connection->with<StoredDocument>(path.value(), read_state_document);
}

Result<DocumentWrite> write_persisted_app_state(const std::string& app_state_json, const AppStateStore& store,
                                                const std::optional<std::string>& expected_revision) {
  auto path = state_db_path(store);
  if (!path) return path.failure();
  auto written = store.connection->with<DocumentWrite>(path.value(), [&](sqlite3* db) {
    return write_state_document(db, app_state_json, unix_seconds_text(), expected_revision);
  });
  if (!written) return written.failure();
  if (written.value().written) announce_document_change(store.changes, "desktop_save");
  return written;
}

}  // namespace quorix_telu
