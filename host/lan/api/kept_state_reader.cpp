#include "lan/api/kept_state_reader.hpp"

#include <sys/stat.h>

#include <utility>

namespace quorix_telu {
namespace {

using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

Statement prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), 0, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    raw = nullptr;
  }
  return Statement(raw, sqlite3_finalize);
}

// Changes whenever another connection commits to the file; read in a transaction of its own.
std::optional<sqlite3_int64> data_version(sqlite3* db) {
  Statement statement = prepare(db, "PRAGMA data_version");
  if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW) return std::nullopt;
  return sqlite3_column_int64(statement.get(), 0);
}

}  // namespace

std::optional<KeptStateReader::FileId> KeptStateReader::file_id(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

void KeptStateReader::forget() {
  db_.reset();
  file_.reset();
  version_.reset();
  reply_.reset();
}

sqlite3* KeptStateReader::connection(const std::filesystem::path& path) {
  if (db_ && path == path_ && file_ && file_ == file_id(path)) return db_.get();
  forget();
  auto opened = open_state_db(path);  // creates the file when it is missing, as every reader does
  if (!opened) return nullptr;
  db_ = std::move(opened.value());
  path_ = path;
  file_ = file_id(path);
  return db_.get();
}

KeptStateReader::Text KeptStateReader::read(const std::filesystem::path& path, const MakeReply& make) {
  std::lock_guard lock(mutex_);
  try {
    sqlite3* db = connection(path);
    if (!db) return nullptr;
    // Read before the row: a commit in between only makes the next read look again.
    const auto version = data_version(db);
    if (!version) {
      forget();
      return nullptr;
    }
    if (reply_ && version_ == version) return reply_;
    // Let go of the old reply before the new one is made: when nobody else holds it, its
    // memory serves the new one instead of fresh pages.
    reply_.reset();
    version_.reset();

    Statement statement = prepare(db, kReadStateRowSql);
    if (!statement) return nullptr;
    const int step = sqlite3_step(statement.get());
    Text reply;
    if (step == SQLITE_DONE) {
      reply = make(std::nullopt);
    } else if (step == SQLITE_ROW && sqlite3_column_type(statement.get(), 0) == SQLITE_TEXT) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
      const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 0));
      if (text) reply = make(std::string_view(text, bytes));
    }
    statement.reset();  // ends the read transaction before anything else happens
    if (!reply) return nullptr;
    version_ = version;
    reply_ = reply;
    return reply;
  } catch (...) {
    forget();
    return nullptr;
  }
}

}  // namespace quorix_telu
