#include "store/kept_state_db.hpp"

#include "store/state_files.hpp"

namespace quorix_telu {

namespace {

// Whether the file the connection opened is no longer the one at its path (deleted, renamed or
// replaced): SQLite compares the two.
bool file_has_moved(sqlite3* db) {
  int moved = 0;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) return true;
  return moved != 0;
}

}  // namespace

void KeptStateDb::close() {
  std::lock_guard lock(mutex_);
  db_.reset();
}

void KeptStateDb::release_cache() {
  std::lock_guard lock(mutex_);
  if (db_) sqlite3_db_release_memory(db_.get());
}

Result<sqlite3*> KeptStateDb::connection_to(const std::filesystem::path& path) {
  if (auto writable = check_state_files_writable(path); !writable) {
    db_.reset();  // closed without copying its log into the file
    return writable.failure();
  }
  if (db_ && (path_ != path || file_has_moved(db_.get()))) db_.reset();
  if (!db_) {
    auto opened = open_state_db(path);
    if (!opened) return opened.failure();
    db_ = std::move(opened.value());
    path_ = path;
  }
  return db_.get();
}

}  // namespace quorix_telu
