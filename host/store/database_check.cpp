#include "store/database_check.hpp"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <system_error>

#include "store/state_db.hpp"

namespace quorix_telu {
namespace {

// An SQLite URI naming the file as immutable: read as it lies on disk, without locks, without
// the write-ahead log and its index files, and never written.
std::string immutable_uri(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path.native()) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri.push_back(static_cast<char>(c));
    } else {
      uri += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return uri + "?immutable=1";
}

}  // namespace

Result<void> check_state_db_readable(const std::filesystem::path& db_path) {
  std::error_code missing;
  if (!std::filesystem::exists(db_path, missing)) return success();  // a first start
  sqlite3* raw_db = nullptr;
  const int opened =
      sqlite3_open_v2(immutable_uri(db_path).c_str(), &raw_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw_db, sqlite3_close_v2);
  if (opened != SQLITE_OK) return Error{raw_db ? sqlite3_errmsg(raw_db) : sqlite3_errstr(opened)};

  sqlite3_stmt* raw = nullptr;
  const int prepared = sqlite3_prepare_v3(db.get(), kReadStateRowSql.data(), static_cast<int>(kReadStateRowSql.size()),
                                          0, &raw, nullptr);
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
  // A damaged header fails here already; a plain error is the table not being there yet, which
  // start-up creates.
  if (prepared != SQLITE_OK) {
    return (prepared & 0xFF) == SQLITE_ERROR ? success() : Result<void>(Error{sqlite3_errmsg(db.get())});
  }
  // Stepping to the row loads the whole document, through every page that holds it.
  const int stepped = sqlite3_step(statement.get());
  if (stepped == SQLITE_ROW || stepped == SQLITE_DONE) return success();
  return Error{sqlite3_errmsg(db.get())};
}

}  // namespace quorix_telu
