#include "store/state_db.hpp"

#include <xxhash.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "text/utf8.hpp"

namespace quorix_telu {

namespace {

constexpr int kBusyTimeoutMs = 5000;

std::string os_error_text(int code) {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

Result<Statement> prepare(sqlite3* db, std::string_view sql, int parameters) {
  sqlite3_stmt* raw = nullptr;
  const int code = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), 0, &raw, nullptr);
  Statement statement(raw);
  if (code != SQLITE_OK) {
    const int offset = sqlite3_error_offset(db);
    if (code == SQLITE_ERROR && offset >= 0)
      return Error{state_db_error_text(db, code) + " in " + std::string(sql) + " at offset " + std::to_string(offset)};
    return Error{state_db_error_text(db, code)};
  }
  if (!statement) return Error{"Statement is empty: " + std::string(sql)};
  const int expected = sqlite3_bind_parameter_count(statement.get());
  if (expected != parameters)
    return Error{"Statement expects " + std::to_string(expected) + " parameters but " + std::to_string(parameters) +
                 " were given"};
  return statement;
}

// The text outlives the statement (both end within one operation): SQLite need not copy it.
Result<void> bind_text(sqlite3* db, sqlite3_stmt* statement, int index, const std::string& text) {
  const int code = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (code != SQLITE_OK) return Error{state_db_error_text(db, code)};
  return success();
}

// Steps a statement run for its effect: a row in reply is an error.
Result<void> step_to_done(sqlite3* db, sqlite3_stmt* statement) {
  const int code = sqlite3_step(statement);
  if (code == SQLITE_DONE) return success();
  if (code == SQLITE_ROW) return Error{"Statement returned a row where none was expected"};
  return Error{state_db_error_text(db, code)};
}

// Runs a pragma to its end; answers the first column of its first row, if it gave one.
Result<std::optional<std::string>> run_pragma(sqlite3* db, std::string_view sql) {
  auto statement = prepare(db, sql, 0);
  if (!statement) return Error{statement.error()};
  std::optional<std::string> first;
  for (;;) {
    const int code = sqlite3_step(statement.value().get());
    if (code == SQLITE_DONE) return first;
    if (code != SQLITE_ROW) return Error{state_db_error_text(db, code)};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.value().get(), 0));
    if (!first) first = text ? text : "";
  }
}

// Takes the file from the write-ahead log back to a rollback journal, sets the page size and
// rewrites the file with it. Any step that fails leaves the file as that step found it.
void rewrite_with_state_page_size(sqlite3* db, const StateDbLayout& layout) {
  if (layout.journal_mode == "wal") {
    auto mode = run_pragma(db, "PRAGMA journal_mode = DELETE");
    if (!mode || mode.value() != "delete") return;
  }
  if (!run_pragma(db, "PRAGMA page_size = " + std::to_string(kStatePageSize))) return;
  (void)run_pragma(db, "VACUUM");
}

Result<void> run_statement(sqlite3* db, std::string_view sql) {
  auto statement = prepare(db, sql, 0);
  if (!statement) return Error{statement.error()};
  return step_to_done(db, statement.value().get());
}

std::string revision_of_bytes(const void* bytes, std::size_t size) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits(bytes, size));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * sizeof canonical.digest);
  for (unsigned char byte : canonical.digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

// The stored document's revision, hashed where SQLite holds the text: no copy of it is made.
Result<std::string> stored_revision(sqlite3* db) {
  auto statement = prepare(db, kReadStateRowSql, 0);
  if (!statement) return Error{statement.error()};
  sqlite3_stmt* raw = statement.value().get();
  const int code = sqlite3_step(raw);
  if (code == SQLITE_DONE) return std::string(kNoDocumentRevision);
  if (code != SQLITE_ROW) return Error{state_db_error_text(db, code)};
  const void* bytes = sqlite3_column_blob(raw, 0);
  return revision_of_bytes(bytes, static_cast<std::size_t>(sqlite3_column_bytes(raw, 0)));
}

// Inside the caller's transaction: writes only when the stored revision is `expected`.
Result<DocumentWrite> write_if_unchanged(sqlite3* db, const std::string& text, const std::string& updated_at,
                                         const std::string& expected) {
  auto current = stored_revision(db);
  if (!current) return Error{current.error()};
  if (current.value() != expected) return DocumentWrite{false, std::move(current.value())};
  auto written = upsert_state_row(db, text, updated_at);
  if (!written) return Error{written.error()};
  return DocumentWrite{true, document_revision(text)};
}

Result<std::string> path_as_utf8(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.find('\0') != std::string::npos) return Error{"Database path contains a NUL character"};
  if (!utf8::is_valid(text)) return Error{"Database path is not valid UTF-8"};
  return text;
}

}  // namespace

void StateDbCloser::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

std::string state_db_error_text(sqlite3* db, int code) {
  const int extended = db ? sqlite3_extended_errcode(db) : code;
  // SQLite names a full disk only where a write itself fails; growing the shared-memory index,
  // syncing or creating a file on a full disk come back as an I/O error carrying ENOSPC.
  const int primary = extended & 0xFF;
  if (db && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) && sqlite3_system_errno(db) == ENOSPC)
    return sqlite3_errstr(SQLITE_FULL);
  const char* message = db ? sqlite3_errmsg(db) : nullptr;
  if (message && *message) return message;
  return "Error code " + std::to_string(extended) + ": " + sqlite3_errstr(extended);
}

bool is_disk_full_error(std::string_view error_text) {
  return error_text == sqlite3_errstr(SQLITE_FULL) || error_text == os_error_text(ENOSPC);
}

Result<StateDbConnection> open_state_db(const std::filesystem::path& path) {
  auto utf8 = path_as_utf8(path);
  if (!utf8) return Error{utf8.error()};

  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int code = sqlite3_open_v2(utf8.value().c_str(), &raw, flags, nullptr);
  StateDbConnection db(raw);
  if (code != SQLITE_OK) {
    std::string text = state_db_error_text(db.get(), code);
    if ((code & 0xFF) == SQLITE_CANTOPEN && !is_disk_full_error(text)) text += ": " + utf8.value();
    return Error{std::move(text)};
  }
  sqlite3_extended_result_codes(db.get(), 1);
  const int busy = sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  if (busy != SQLITE_OK) return Error{state_db_error_text(db.get(), busy)};
  // The log is copied into the file once it holds 16 MiB (SQLite's default counts 1,000 pages,
  // 64 MiB at this page size) and cut back to that size afterwards.
  for (const std::string_view pragma :
       {"PRAGMA synchronous = FULL", "PRAGMA wal_autocheckpoint = 256", "PRAGMA journal_size_limit = 16777216"}) {
    if (auto set = run_pragma(db.get(), pragma); !set) return Error{set.error()};
  }
  return db;
}

Result<void> init_state_db(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return Error{os_error_text(ec.value())};
  }
  auto db = open_state_db(path);
  if (!db) return Error{db.error()};
  // Takes effect on a new, empty file only; an older file keeps its pages until converted.
  if (auto sized = run_pragma(db.value().get(), "PRAGMA page_size = " + std::to_string(kStatePageSize)); !sized)
    return Error{sized.error()};
  auto statement = prepare(db.value().get(), kCreateStateTableSql, 0);
  if (!statement) return Error{statement.error()};
  if (auto created = step_to_done(db.value().get(), statement.value().get()); !created) return created;
  statement.value().reset();

  auto layout = convert_state_db_layout(db.value().get());
  if (!layout) return Error{layout.error()};
  if (layout.value().page_size != kStatePageSize || layout.value().journal_mode != "wal")
    std::fprintf(stderr, "quorix-telu: the database keeps its layout for now (pages of %d bytes, journal mode %s)\n",
                 layout.value().page_size, layout.value().journal_mode.c_str());
  return success();
}

Result<StateDbLayout> state_db_layout(sqlite3* db) {
  auto page_size = run_pragma(db, "PRAGMA page_size");
  if (!page_size) return Error{page_size.error()};
  auto journal_mode = run_pragma(db, "PRAGMA journal_mode");
  if (!journal_mode) return Error{journal_mode.error()};
  return StateDbLayout{std::atoi(page_size.value().value_or("0").c_str()), journal_mode.value().value_or("")};
}

Result<StateDbLayout> convert_state_db_layout(sqlite3* db) {
  auto layout = state_db_layout(db);
  if (!layout) return layout;
  if (layout.value().page_size == kStatePageSize && layout.value().journal_mode == "wal") return layout;
  // Another connection holding the file means "later", not a longer start.
  sqlite3_busy_timeout(db, 0);
  if (layout.value().page_size != kStatePageSize) rewrite_with_state_page_size(db, layout.value());
  (void)run_pragma(db, "PRAGMA journal_mode = WAL");
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return state_db_layout(db);
}

Result<int> upsert_state_row(sqlite3* db, const std::string& state_json, const std::string& updated_at) {
  auto statement = prepare(db, kUpsertStateRowSql, 2);
  if (!statement) return Error{statement.error()};
  sqlite3_stmt* raw = statement.value().get();
  if (auto bound = bind_text(db, raw, 1, state_json); !bound) return Error{bound.error()};
  if (auto bound = bind_text(db, raw, 2, updated_at); !bound) return Error{bound.error()};
  if (auto stepped = step_to_done(db, raw); !stepped) return Error{stepped.error()};
  return sqlite3_changes(db);
}

namespace {

struct BlobCloser {
  void operator()(sqlite3_blob* blob) const noexcept { sqlite3_blob_close(blob); }
};
using Blob = std::unique_ptr<sqlite3_blob, BlobCloser>;

// Hands the stored row's text to `use` where SQLite holds it (nullopt when no row exists yet),
// and ends the read before answering. A value that is not text is an error.
Result<void> visit_state_text(sqlite3* db, const std::function<void(std::optional<std::string_view>)>& use) {
  auto statement = prepare(db, kReadStateRowSql, 0);
  if (!statement) return Error{statement.error()};
  sqlite3_stmt* raw = statement.value().get();
  const int code = sqlite3_step(raw);
  if (code == SQLITE_DONE) {
    statement.value().reset();
    use(std::nullopt);
    return success();
  }
  if (code != SQLITE_ROW) return Error{state_db_error_text(db, code)};
  if (sqlite3_column_type(raw, 0) != SQLITE_TEXT) return Error{"Stored state_json is not text"};
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
  use(std::string_view(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(raw, 0))));
  return success();
}

}  // namespace

Result<std::optional<std::string_view>> read_state_text_into(sqlite3* db, std::string& buffer) {
  // The type's statement holds the read open while the blob handle copies the text: both see
  // the same row.
  auto statement = prepare(db, kReadStateTypeSql, 0);
  if (!statement) return Error{statement.error()};
  sqlite3_stmt* raw = statement.value().get();
  int code = sqlite3_step(raw);
  if (code == SQLITE_DONE) return std::optional<std::string_view>();
  if (code != SQLITE_ROW) return Error{state_db_error_text(db, code)};
  const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
  if (!type || std::string_view(type) != "text") return Error{"Stored state_json is not text"};
  sqlite3_blob* opened = nullptr;
  code = sqlite3_blob_open(db, "main", "app_state_store", "state_json", 1, /*read-only*/ 0, &opened);
  Blob blob(opened);
  if (code != SQLITE_OK) return Error{state_db_error_text(db, code)};
  const int size = sqlite3_blob_bytes(blob.get());
  buffer.resize(static_cast<std::size_t>(size));
  code = sqlite3_blob_read(blob.get(), buffer.data(), size, 0);
  if (code != SQLITE_OK) return Error{state_db_error_text(db, code)};
  return std::optional<std::string_view>(buffer);
}

Result<std::optional<std::string>> read_state_row(sqlite3* db) {
  std::optional<std::string> text;
  auto read = visit_state_text(db, [&](std::optional<std::string_view> stored) {
    if (stored) text.emplace(*stored);
  });
  if (!read) return Error{read.error()};
  if (text && !utf8::is_valid(*text)) return Error{"Stored state_json is not valid UTF-8 text"};
  return text;
}

std::string document_revision(std::string_view text) { return revision_of_bytes(text.data(), text.size()); }

Result<StoredDocument> read_state_document(sqlite3* db) {
  auto row = read_state_row(db);
  if (!row) return Error{row.error()};
  StoredDocument document{std::move(row.value()), std::string(kNoDocumentRevision)};
  if (document.text) document.revision = document_revision(*document.text);
  return document;
}

Result<sqlite3_int64> state_data_version(sqlite3* db) {
  auto statement = prepare(db, "PRAGMA data_version", 0);
  if (!statement) return Error{statement.error()};
  const int code = sqlite3_step(statement.value().get());
  if (code != SQLITE_ROW) return Error{state_db_error_text(db, code)};
  return sqlite3_column_int64(statement.value().get(), 0);
}

Result<DocumentWrite> write_state_document(sqlite3* db, const std::string& text, const std::string& updated_at,
                                           const std::optional<std::string>& expected) {
  if (!expected) {
    auto written = upsert_state_row(db, text, updated_at);
    if (!written) return Error{written.error()};
    return DocumentWrite{true, document_revision(text)};
  }
  if (auto begun = run_statement(db, kBeginWriteSql); !begun) return Error{begun.error()};
  auto outcome = write_if_unchanged(db, text, updated_at, *expected);
  if (outcome && outcome.value().written) {
    if (auto committed = run_statement(db, kCommitSql); !committed) {
      (void)run_statement(db, kRollbackSql);
      return Error{committed.error()};
    }
    return outcome;
  }
  // Nothing was written (a stale base or a failure): end the transaction, keep its answer.
  (void)run_statement(db, kRollbackSql);
  return outcome;
}

std::string unix_seconds_text_at(std::chrono::system_clock::time_point when) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  return seconds <= 0 ? "0" : std::to_string(static_cast<unsigned long long>(seconds));
}

std::string unix_seconds_text() { return unix_seconds_text_at(std::chrono::system_clock::now()); }

}  // namespace quorix_telu
