#include "store/state_db.hpp"

#include <sys/mman.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "store/state_files.hpp"
#include "text/utf8.hpp"

namespace quorix_telu {

namespace {

constexpr int kBusyTimeoutMs = 5000;

// Memory the process never used costs a page fault per 4 KiB at its first touch: about 120 ms
// for the 28 MiB of a large business here, more than reading it from the file. A text of many
// MiB asks for 2 MiB pages where the system gives them on request (it is only advice).
constexpr std::size_t kLargePage = std::size_t{2} << 20;

void reserve_text(std::string& buffer, std::size_t capacity) {
  if (capacity <= buffer.capacity()) return;
  buffer.reserve(capacity);
  char* const start = buffer.data();
  const std::size_t skip = (kLargePage - reinterpret_cast<std::uintptr_t>(start) % kLargePage) % kLargePage;
  if (capacity <= skip) return;
  const std::size_t whole_pages = (capacity - skip) / kLargePage * kLargePage;
  if (whole_pages > 0) (void)::madvise(start + skip, whole_pages, MADV_HUGEPAGE);
}

using Statement = StateDbStatement;

Result<Statement> prepare(sqlite3* db, std::string_view sql, int parameters) {
  sqlite3_stmt* raw = nullptr;
  const int code = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), 0, &raw, nullptr);
  Statement statement(raw);
  if (code != SQLITE_OK) {
    Error error = state_db_error(db, code);
    // The store's statements are fixed: SQLite refusing one means the file holds no document
    // table, or not this one.
    if ((code & 0xFF) == SQLITE_ERROR) error.kind = ErrorKind::cannot_open;
    const int offset = sqlite3_error_offset(db);
    if (code == SQLITE_ERROR && offset >= 0)
      error.text += " in " + std::string(sql) + " at offset " + std::to_string(offset);
    return error;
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
  if (code != SQLITE_OK) return state_db_error(db, code);
  return success();
}

// Steps a statement run for its effect: a row in reply is an error.
Result<void> step_to_done(sqlite3* db, sqlite3_stmt* statement) {
  const int code = sqlite3_step(statement);
  if (code == SQLITE_DONE) return success();
  if (code == SQLITE_ROW) return Error{"Statement returned a row where none was expected"};
  return state_db_error(db, code);
}

// Runs a pragma to its end; answers the first column of its first row, if it gave one.
Result<std::optional<std::string>> run_pragma(sqlite3* db, std::string_view sql) {
  auto statement = prepare(db, sql, 0);
  if (!statement) return statement.failure();
  std::optional<std::string> first;
  for (;;) {
    const int code = sqlite3_step(statement.value().get());
    if (code == SQLITE_DONE) return first;
    if (code != SQLITE_ROW) return state_db_error(db, code);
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
  if (!statement) return statement.failure();
  return step_to_done(db, statement.value().get());
}

std::string revision_of_hash(XXH128_hash_t hash) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, hash);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * sizeof canonical.digest);
  for (unsigned char byte : canonical.digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

// SQLite's own text for a file whose content is not what was written.
Error damaged_file_error() { return Error{sqlite3_errstr(SQLITE_CORRUPT), ErrorKind::damaged}; }

// `revision`, of the row's text, checked against the hash kept beside it ("<revision>
// <updated_at>", null for none) when that hash was written with the row's `updated_at`: a row some
// other writer replaced without it has another time, and is read unchecked.
Result<std::string> checked_against_kept(std::string revision, const unsigned char* updated_at,
                                         const unsigned char* kept) {
  if (!updated_at || !kept) return revision;
  const std::string_view value(reinterpret_cast<const char*>(kept));
  const std::size_t space = value.find(' ');
  if (space == std::string_view::npos || value.substr(space + 1) != reinterpret_cast<const char*>(updated_at))
    return revision;
  if (value.substr(0, space) != revision) return damaged_file_error();
  return revision;
}

Result<std::string> checked_revision(std::string_view text, const unsigned char* updated_at,
                                     const unsigned char* kept) {
  return checked_against_kept(document_revision(text), updated_at, kept);
}

struct BlobCloser {
  void operator()(sqlite3_blob* blob) const noexcept { sqlite3_blob_close(blob); }
};
using Blob = std::unique_ptr<sqlite3_blob, BlobCloser>;

struct HashStateFree {
  void operator()(XXH3_state_t* state) const noexcept { XXH3_freeState(state); }
};

// The statement that reads the stored value's type, with the text's kept hash where the table has
// its column.
Result<Statement> prepare_state_type_read(sqlite3* db) {
  if (auto checked = prepare(db, kReadCheckedStateTypeSql, 0)) return checked;
  return prepare(db, kReadStateTypeSql, 0);
}

// The revision of the stored text, hashed as SQLite hands it over a page's worth at a time: no
// copy of the whole text is made (fresh memory of many MiB costs a page fault per 4 KiB, more
// than the hash). The same bytes, so the same revision, as document_revision of the text.
Result<std::string> stored_text_revision(sqlite3* db) {
  sqlite3_blob* opened = nullptr;
  int code = sqlite3_blob_open(db, "main", "app_state_store", "state_json", 1, /*read-only*/ 0, &opened);
  const Blob blob(opened);
  if (code != SQLITE_OK) return state_db_error(db, code);
  const std::unique_ptr<XXH3_state_t, HashStateFree> state(XXH3_createState());
  if (!state || XXH3_128bits_reset(state.get()) != XXH_OK) return Error{"Unable to hash the stored text"};
  std::vector<char> chunk(kStatePageSize);
  const int size = sqlite3_blob_bytes(blob.get());
  for (int at = 0; at < size;) {
    const int count = std::min(size - at, static_cast<int>(chunk.size()));
    code = sqlite3_blob_read(blob.get(), chunk.data(), count, at);
    if (code != SQLITE_OK) return state_db_error(db, code);
    if (XXH3_128bits_update(state.get(), chunk.data(), static_cast<std::size_t>(count)) != XXH_OK)
      return Error{"Unable to hash the stored text"};
    at += count;
  }
  return revision_of_hash(XXH3_128bits_digest(state.get()));
}

// The stored document's revision, checked against its kept hash: the text is read and hashed
// whole, so a byte of it changed on disk fails the write as it fails a read. A value that is not
// text or bytes (no writer of this file stores one) is hashed as SQLite reads it out as text.
Result<std::string> stored_revision(sqlite3* db) {
  auto statement = prepare_state_type_read(db);
  if (!statement) return statement.failure();
  sqlite3_stmt* raw = statement.value().get();
  const int code = sqlite3_step(raw);
  if (code == SQLITE_DONE) return std::string(kNoDocumentRevision);
  if (code != SQLITE_ROW) return state_db_error(db, code);
  const bool has_hash = sqlite3_column_count(raw) >= 3;
  const auto* updated_at = has_hash ? sqlite3_column_text(raw, 1) : nullptr;
  const auto* kept = has_hash ? sqlite3_column_text(raw, 2) : nullptr;
  const std::string_view type(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)));
  if (type != "text" && type != "blob") {
    auto row = prepare_state_row_read(db);
    if (!row) return row.failure();
    if (const int stepped = sqlite3_step(row.value().get()); stepped != SQLITE_ROW) return state_db_error(db, stepped);
    return checked_row_revision(row.value().get());
  }
  auto revision = stored_text_revision(db);
  if (!revision) return revision.failure();
  return checked_against_kept(std::move(revision.value()), updated_at, kept);
}

// The statement that writes the row with its hash, prepared; on a table an older build made, the
// hash's column is added first.
Result<Statement> prepare_checked_upsert(sqlite3* db) {
  if (auto statement = prepare(db, kUpsertCheckedStateRowSql, 3)) return statement;
  (void)run_statement(db, kAddStateHashColumnSql);  // may fail: another connection added it
  return prepare(db, kUpsertCheckedStateRowSql, 3);
}

// Inserts or replaces row 1 with `text` and its `revision`; answers the rows changed.
Result<int> upsert_with_revision(sqlite3* db, const std::string& text, const std::string& updated_at,
                                 const std::string& revision) {
  auto statement = prepare_checked_upsert(db);
  if (!statement) return statement.failure();
  sqlite3_stmt* raw = statement.value().get();
  const std::string kept = revision + ' ' + updated_at;
  if (auto bound = bind_text(db, raw, 1, text); !bound) return bound.failure();
  if (auto bound = bind_text(db, raw, 2, updated_at); !bound) return bound.failure();
  if (auto bound = bind_text(db, raw, 3, kept); !bound) return bound.failure();
  if (auto stepped = step_to_done(db, raw); !stepped) return stepped.failure();
  return sqlite3_changes(db);
}

// Inside the caller's transaction: writes only when the stored revision is `expected`.
Result<DocumentWrite> write_if_unchanged(sqlite3* db, const std::string& text, const std::string& updated_at,
                                         const std::string& expected) {
  auto current = stored_revision(db);
  if (!current) return current.failure();
  if (current.value() != expected) return DocumentWrite{false, std::move(current.value())};
  std::string revision = document_revision(text);
  auto written = upsert_with_revision(db, text, updated_at, revision);
  if (!written) return written.failure();
  return DocumentWrite{true, std::move(revision)};
}

Result<std::string> path_as_utf8(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.find('\0') != std::string::npos) return Error{"Database path contains a NUL character"};
  if (!utf8::is_valid(text)) return Error{"Database path is not valid UTF-8"};
  return text;
}

}  // namespace

void StateDbCloser::operator()(sqlite3* db) const noexcept {
  // The last connection to close copies the log into the file, writing to the log index: not
  // while the files cannot be written (see state_files.hpp). The log stays as it is, and the
  // next open takes it in.
  const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
  if (file && *file && !check_state_files_writable(file))
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close_v2(db);
}

ErrorKind state_db_error_kind(int extended_code, int system_errno) {
  // SQLite names a full disk only where a write itself fails; growing the shared-memory index,
  // syncing or creating a file on a full disk come back as an I/O error carrying ENOSPC.
  const int primary = extended_code & 0xFF;
  if ((primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) && system_errno == ENOSPC) return ErrorKind::disk_full;
  switch (primary) {
    case SQLITE_FULL: return ErrorKind::disk_full;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ErrorKind::busy;
    case SQLITE_READONLY: return ErrorKind::read_only;
    case SQLITE_CANTOPEN: return ErrorKind::cannot_open;
    case SQLITE_CORRUPT: return ErrorKind::damaged;
    case SQLITE_IOERR: return ErrorKind::io_error;
    default: return ErrorKind::other;
  }
}

Error state_db_error(sqlite3* db, int code) {
  const int extended = db ? sqlite3_extended_errcode(db) : code;
  const ErrorKind kind = state_db_error_kind(extended, db ? sqlite3_system_errno(db) : 0);
  if (kind == ErrorKind::disk_full) return Error{sqlite3_errstr(SQLITE_FULL), kind};
  const char* message = db ? sqlite3_errmsg(db) : nullptr;
  if (message && *message) return Error{message, kind};
  return Error{"Error code " + std::to_string(extended) + ": " + sqlite3_errstr(extended), kind};
}

Error os_error(int system_errno) {
  ErrorKind kind = ErrorKind::other;
  if (system_errno == ENOSPC) kind = ErrorKind::disk_full;
  if (system_errno == EROFS) kind = ErrorKind::read_only;
  return Error{std::system_category().message(system_errno) + " (os error " + std::to_string(system_errno) + ")", kind};
}

Result<StateDbConnection> open_state_db(const std::filesystem::path& path) {
  auto utf8 = path_as_utf8(path);
  if (!utf8) return utf8.failure();

  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int code = sqlite3_open_v2(utf8.value().c_str(), &raw, flags, nullptr);
  StateDbConnection db(raw);
  if (code != SQLITE_OK) {
    Error error = state_db_error(db.get(), code);
    if (error.kind == ErrorKind::cannot_open) error.text += ": " + utf8.value();
    return error;
  }
  sqlite3_extended_result_codes(db.get(), 1);
  const int busy = sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  if (busy != SQLITE_OK) return state_db_error(db.get(), busy);
  // The log is copied into the file once it holds 16 MiB (SQLite's default counts 1,000 pages,
  // 64 MiB at this page size) and cut back to that size afterwards.
  for (const std::string_view pragma :
       {"PRAGMA synchronous = FULL", "PRAGMA wal_autocheckpoint = 256", "PRAGMA journal_size_limit = 16777216"}) {
    if (auto set = run_pragma(db.get(), pragma); !set) return set.failure();
  }
  return db;
}

void take_page_caches_from_heap() { sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0); }

Result<void> init_state_db(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return os_error(ec.value());
  }
  auto db = open_state_db(path);
  if (!db) return db.failure();
  // Takes effect on a new, empty file only; an older file keeps its pages until converted.
  if (auto sized = run_pragma(db.value().get(), "PRAGMA page_size = " + std::to_string(kStatePageSize)); !sized)
    return sized.failure();
  auto statement = prepare(db.value().get(), kCreateStateTableSql, 0);
  if (!statement) return statement.failure();
  if (auto created = step_to_done(db.value().get(), statement.value().get()); !created) return created;
  statement.value().reset();

  auto layout = convert_state_db_layout(db.value().get());
  if (!layout) return layout.failure();
  if (layout.value().page_size != kStatePageSize || layout.value().journal_mode != "wal")
    std::fprintf(stderr, "quorix-telu: the database keeps its layout for now (pages of %d bytes, journal mode %s)\n",
                 layout.value().page_size, layout.value().journal_mode.c_str());
  return success();
}

Result<StateDbLayout> state_db_layout(sqlite3* db) {
  auto page_size = run_pragma(db, "PRAGMA page_size");
  if (!page_size) return page_size.failure();
  auto journal_mode = run_pragma(db, "PRAGMA journal_mode");
  if (!journal_mode) return journal_mode.failure();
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
  return upsert_with_revision(db, state_json, updated_at, document_revision(state_json));
}

Result<StateDbStatement> prepare_state_row_read(sqlite3* db) {
  if (auto checked = prepare(db, kReadCheckedStateRowSql, 0)) return checked;
  return prepare(db, kReadStateRowSql, 0);  // a table an older build made: no hash kept yet
}

Result<std::string> checked_row_revision(sqlite3_stmt* row) {
  const void* bytes = sqlite3_column_blob(row, 0);
  const std::string_view text(static_cast<const char*>(bytes), static_cast<std::size_t>(sqlite3_column_bytes(row, 0)));
  if (sqlite3_column_count(row) < 3) return document_revision(text);
  return checked_revision(text, sqlite3_column_text(row, 1), sqlite3_column_text(row, 2));
}

Result<std::optional<StoredTextView>> read_state_text_into(sqlite3* db, std::string& buffer, std::size_t spare) {
  // The type's statement holds the read open while the blob handle copies the text: both see
  // the same row.
  auto statement = prepare_state_type_read(db);
  if (!statement) return statement.failure();
  sqlite3_stmt* raw = statement.value().get();
  int code = sqlite3_step(raw);
  if (code == SQLITE_DONE) return std::optional<StoredTextView>();
  if (code != SQLITE_ROW) return state_db_error(db, code);
  const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
  if (!type || std::string_view(type) != "text") return Error{"Stored state_json is not text"};
  sqlite3_blob* opened = nullptr;
  code = sqlite3_blob_open(db, "main", "app_state_store", "state_json", 1, /*read-only*/ 0, &opened);
  Blob blob(opened);
  if (code != SQLITE_OK) return state_db_error(db, code);
  const int size = sqlite3_blob_bytes(blob.get());
  reserve_text(buffer, static_cast<std::size_t>(size) + spare);
  buffer.resize(static_cast<std::size_t>(size));
  code = sqlite3_blob_read(blob.get(), buffer.data(), size, 0);
  if (code != SQLITE_OK) return state_db_error(db, code);
  const bool has_hash = sqlite3_column_count(raw) >= 3;
  auto revision = checked_revision(buffer, has_hash ? sqlite3_column_text(raw, 1) : nullptr,
                                   has_hash ? sqlite3_column_text(raw, 2) : nullptr);
  if (!revision) return revision.failure();
  return std::optional<StoredTextView>(StoredTextView{buffer, std::move(revision.value())});
}

Result<StoredDocument> read_state_document(sqlite3* db) {
  std::string text;
  auto read = read_state_text_into(db, text, kStoredTextSpare);
  if (!read) return read.failure();
  if (!read.value()) return StoredDocument{std::nullopt, std::string(kNoDocumentRevision)};
  std::string revision = std::move(read.value()->revision);
  if (!utf8::is_valid(text)) return Error{"Stored state_json is not valid UTF-8 text"};
  return StoredDocument{std::move(text), std::move(revision)};
}

Result<std::optional<std::string>> read_state_row(sqlite3* db) {
  auto document = read_state_document(db);
  if (!document) return document.failure();
  return std::move(document.value().text);
}

std::string document_revision(std::string_view text) {
  return revision_of_hash(XXH3_128bits(text.data(), text.size()));
}

Result<sqlite3_int64> state_data_version(sqlite3* db) {
  auto statement = prepare(db, "PRAGMA data_version", 0);
  if (!statement) return statement.failure();
  const int code = sqlite3_step(statement.value().get());
  if (code != SQLITE_ROW) return state_db_error(db, code);
  return sqlite3_column_int64(statement.value().get(), 0);
}

Result<DocumentWrite> write_state_document(sqlite3* db, const std::string& text, const std::string& updated_at,
                                           const std::optional<std::string>& expected) {
  if (!expected) {
    auto written = upsert_state_row(db, text, updated_at);
    if (!written) return written.failure();
    return DocumentWrite{true, document_revision(text)};
  }
  if (auto begun = run_statement(db, kBeginWriteSql); !begun) return begun.failure();
  auto outcome = write_if_unchanged(db, text, updated_at, *expected);
  if (outcome && outcome.value().written) {
    if (auto committed = run_statement(db, kCommitSql); !committed) {
      (void)run_statement(db, kRollbackSql);
      return committed.failure();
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
