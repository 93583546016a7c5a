#pragma once
// The store's connection to the database for the window's reads and every write (the desktop's
// and a phone's), opened at its first use and kept: a save is then
// one transaction and one sync, where a connection per save would also open the file and its
// log, copy the log into the file and delete it on every close. SQLite copies the log into the
// file as it grows (the auto-checkpoint of open_state_db) and once more when the connection
// closes.
//
// A connection that failed is closed, so the next use starts from a fresh open as before. One
// whose file was deleted or replaced under it is closed too: it would write into the file no
// one sees any more. While the database's files cannot be written (state_files.hpp), every use
// is refused with the read-only error before it touches the connection, which is closed
// without copying its log into the file; once they can be written again, the next use opens
// anew.

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <mutex>

#include "result.hpp"
#include "store/state_db.hpp"

namespace quorix_telu {

class KeptStateDb {
 public:
  // Runs `use` on the connection to `path` (opened now when none is kept, or the kept one is
  // to another file), one use at a time. A use that fails closes the connection.
  template <class T>
  Result<T> with(const std::filesystem::path& path, const std::function<Result<T>(sqlite3*)>& use) {
    std::lock_guard lock(mutex_);
    auto db = connection_to(path);
    if (!db) return db.failure();
    Result<T> outcome = use(db.value());
    if (!outcome) db_.reset();
    return outcome;
  }

  // Closes the kept connection (SQLite copies its log into the file); the next use opens again.
  void close();

  // Lets go of the pages in the connection's cache. They hold the last document read or written
  // (the whole of a small one), which the connection, kept all along, would otherwise keep; the
  // next use reads what it needs again, from the system's file cache.
  void release_cache();

 private:
  Result<sqlite3*> connection_to(const std::filesystem::path& path);

  std::mutex mutex_;
  std::filesystem::path path_;
  StateDbConnection db_;
};

}  // namespace quorix_telu
