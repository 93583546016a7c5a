#pragma once
// The document store: where the database lives, the channel that announces every write, and the
// one door through which both writers store the document (`store_document`: the desktop's
// command and a phone's PUT). The desktop and the LAN server share one store.
//
// Which connection each use of the row takes:
// - the window's read and every write: the store's kept connection (`kept_state_db.hpp`), one
//   use at a time, refused while the files cannot be written;
// - the LAN server's GET, and the copy it prepares for phones after each notice: a kept reader
//   of its own (`lan/api/kept_state_reader.hpp`), whose row memory serves read after read;
// - the LAN server's invoice routes: a connection opened for the call (`load_state_value` in
//   `lan/api/state_api.hpp`);
// - start-up's check and set-up: connections opened for the call (`database_check.hpp`,
//   `init_state_db`).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "result.hpp"
#include "store/document_changes.hpp"
#include "store/kept_state_db.hpp"
#include "store/state_db.hpp"
#include "sync/guarded.hpp"

namespace quorix_telu {

struct AppStateStore {
  Shared<std::optional<std::filesystem::path>> db_path;  // unset until the setup hook runs
  std::shared_ptr<KeptStateDb> connection;               // the window's read and every write, shared by every copy
  DocumentChanges changes;                               // where every write is announced

  static AppStateStore create(std::size_t change_capacity = kDocumentChangeCapacity);
};

Result<void> set_state_db_path(const AppStateStore& store, std::filesystem::path path);

// A copy of the database path; the lock is held only while copying.
Result<std::filesystem::path> state_db_path(const AppStateStore& store);

// The one write of the document, for both writers: stores `text` exactly as given on the kept
// connection (only while the stored revision is `expected_revision`, when one is given) and,
// once stored, announces the change with `source` (kDesktopSaveSource, kLanPutSource) on the
// store's channel. A write refused for a stale revision changes nothing and announces nothing.
Result<DocumentWrite> store_document(const AppStateStore& store, const std::string& text,
                                     const std::optional<std::string>& expected_revision, const std::string& source);

// Closes the commands' kept connection; a later command opens it again.
void close_state_db(const AppStateStore& store);

// Lets go of the document's pages that the commands' kept connection holds in its cache; for a
// moment when the commands are idle.
void release_state_db_cache(const AppStateStore& store);

// The stored document text (nullopt when nothing was stored yet) and its revision.
Result<StoredDocument> read_persisted_app_state(const AppStateStore& store);

// The desktop's command: store_document as a kDesktopSaveSource.
Result<DocumentWrite> write_persisted_app_state(const std::string& app_state_json, const AppStateStore& store,
                                                const std::optional<std::string>& expected_revision = std::nullopt);

}  // namespace quorix_telu
