#pragma once
// The document store: where the database lives, the channel that announces every write, the
// two commands that read and replace the stored document (on the window's kept connection), and
// the one write every writer goes through. The desktop and the LAN server share one store.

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
  std::shared_ptr<KeptStateDb> connection;               // every write's and the window's reads'
  DocumentChanges changes;                               // where every write is announced

  static AppStateStore create(std::size_t change_capacity = kDocumentChangeCapacity);
};

Result<void> set_state_db_path(const AppStateStore& store, std::filesystem::path path);

// A copy of the database path; the lock is held only while copying.
Result<std::filesystem::path> state_db_path(const AppStateStore& store);

// The one write of the document, for the desktop's command and a phone's PUT alike, on the
// store's kept connection: stores `text` exactly as given (only while the stored revision is
// `expected_revision`, when one is given) and, once stored, announces the change with `source`
// on the store's channel. A write refused for a stale revision changes nothing and announces
// nothing.
Result<DocumentWrite> store_document(const AppStateStore& store, const std::string& text,
                                     const std::optional<std::string>& expected_revision, const std::string& source);

// Closes the commands' kept connection; a later command opens it again.
void close_state_db(const AppStateStore& store);

// The stored document text (nullopt when nothing was stored yet) and its revision.
Result<StoredDocument> read_persisted_app_state(const AppStateStore& store);

// Stores `app_state_json` exactly as given, as a "desktop_save" on the kept connection: see
// store_document.
Result<DocumentWrite> write_persisted_app_state(const std::string& app_state_json, const AppStateStore& store,
                                                const std::optional<std::string>& expected_revision = std::nullopt);

}  // namespace quorix_telu
