#include "store/database_check.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "store/state_db.hpp"

namespace quorix_telu {
namespace {

// What a fresh store holds: the schema page and the table's empty root page.
constexpr std::int64_t kEmptyStorePages = 2;

using Statement = StateDbStatement;

// SQLite's own word for a file it cannot read whole.
Error damaged() { return Error{sqlite3_errstr(SQLITE_CORRUPT), ErrorKind::damaged}; }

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

// A rollback journal or a write-ahead log beside the file: what it holds belongs to the file
// (or must be taken out of it), so the file alone is not the database.
bool has_log_beside(const std::filesystem::path& db_path) {
  std::error_code ignored;
  return std::filesystem::exists(db_path.native() + "-journal", ignored) ||
         std::filesystem::exists(db_path.native() + "-wal", ignored);
}

Result<Statement> prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const int code = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), 0, &raw, nullptr);
  Statement statement(raw);
  if (code != SQLITE_OK) return state_db_error(db, code);
  return statement;
}

// The first column of the first row as a whole number; 0 when no row comes.
Result<std::int64_t> first_number(sqlite3* db, std::string_view sql) {
  auto statement = prepare(db, sql);
  if (!statement) return statement.failure();
  const int code = sqlite3_step(statement.value().get());
  if (code == SQLITE_DONE) return std::int64_t{0};
  if (code != SQLITE_ROW) return state_db_error(db, code);
  return static_cast<std::int64_t>(sqlite3_column_int64(statement.value().get(), 0));
}

// Brings every page of a log into the file and empties it. False when another connection
// keeps it from finishing: the file alone is then not the whole database.
Result<bool> fold_log_into_file(sqlite3* db) {
  auto statement = prepare(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  if (!statement) return statement.failure();
  const int code = sqlite3_step(statement.value().get());
  if (code != SQLITE_ROW) return state_db_error(db, code);
  return sqlite3_column_int(statement.value().get(), 0) == 0;
}

// Every page the file names lies whole on disk.
Result<void> check_file_holds_its_pages(sqlite3* db, const std::filesystem::path& db_path) {
  auto pages = first_number(db, "PRAGMA page_count");
  if (!pages) return pages.failure();
  auto page_size = first_number(db, "PRAGMA page_size");
  if (!page_size) return page_size.failure();
  std::error_code failed;
  const auto bytes = std::filesystem::file_size(db_path, failed);
  if (failed) return Error{failed.message()};
  if (static_cast<std::uintmax_t>(pages.value() * page_size.value()) > bytes) return damaged();
  return success();
}

// SQLite's own check of every page and row, without the slower comparison of indexes.
Result<void> check_pages_and_rows(sqlite3* db) {
  auto statement = prepare(db, "PRAGMA quick_check");
  if (!statement) return statement.failure();
  const int code = sqlite3_step(statement.value().get());
  if (code != SQLITE_ROW) return state_db_error(db, code);
  const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(statement.value().get(), 0));
  if (!first || std::string_view(first) != "ok") return damaged();
  return success();
}

// The store's table holds its document, or is as empty as a new store: a file that lost its row
// (to a cut or a damaged page) must never pass for a business without data.
Result<void> check_document_row(sqlite3* db, bool has_document) {
  if (has_document) return success();
  auto rows = first_number(db, "SELECT count(*) FROM app_state_store");
  if (!rows) return rows.failure();
  auto pages = first_number(db, "PRAGMA page_count");
  if (!pages) return pages.failure();
  if (rows.value() > 0 || pages.value() > kEmptyStorePages) return damaged();
  return success();
}

// Reads the document through every page that holds it and checks it against the hash kept
// beside it, then the checks above. `whole_file`: the file alone is the database (nothing of it
// waits in a log).
Result<void> check_database(sqlite3* db, const std::filesystem::path& db_path, bool whole_file) {
  bool has_document = false;
  {
    auto statement = prepare_state_row_read(db);
    // A damaged header fails here already; a plain error is the table not being there yet, which
    // start-up creates.
    if (!statement) {
      return (sqlite3_errcode(db) & 0xFF) == SQLITE_ERROR ? success() : Result<void>(statement.failure());
    }
    const int stepped = sqlite3_step(statement.value().get());
    if (stepped != SQLITE_ROW && stepped != SQLITE_DONE) return state_db_error(db, stepped);
    has_document = stepped == SQLITE_ROW;
    if (has_document) {
      if (auto same = checked_row_revision(statement.value().get()); !same) return same.failure();
    }
  }
  if (whole_file) {
    if (auto whole = check_file_holds_its_pages(db, db_path); !whole) return whole;
  }
  if (auto checked = check_pages_and_rows(db); !checked) return checked;
  return check_document_row(db, has_document);
}

// A file without a log beside it is read as it lies and never written.
Result<void> check_file_alone(const std::filesystem::path& db_path) {
  sqlite3* raw_db = nullptr;
  const int opened =
      sqlite3_open_v2(immutable_uri(db_path).c_str(), &raw_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  const StateDbConnection db(raw_db);
  if (opened != SQLITE_OK) return state_db_error(raw_db, opened);
  return check_database(db.get(), db_path, true);
}

// A log beside the file is what a kill or a power cut left in the middle of a write: the open
// that reads the file rolls the journal back or takes the log in, as any later open would, and
// the checks then read the database it recovered.
Result<void> recover_and_check(const std::filesystem::path& db_path) {
  auto db = open_state_db(db_path);
  if (!db) return db.failure();
  if (auto read = first_number(db.value().get(), "PRAGMA schema_version"); !read) return read.failure();
  auto folded = fold_log_into_file(db.value().get());
  if (!folded) return folded.failure();
  return check_database(db.value().get(), db_path, folded.value());
}

}  // namespace

Result<void> check_state_db_readable(const std::filesystem::path& db_path) {
  std::error_code missing;
  if (!std::filesystem::exists(db_path, missing)) return success();  // a first start
  return has_log_beside(db_path) ? recover_and_check(db_path) : check_file_alone(db_path);
}

}  // namespace quorix_telu
