#pragma once
// The single-row document table and the statements every reader and writer runs on it. Each
// function works on a connection its caller holds: the window's read and both writers' writes on
// the store's kept one (app_state_store.hpp says which use takes which), the LAN server's
// document reader on one of its own that it keeps too, the start-up and the invoice routes on
// one opened for the call. Each
// call prepares, binds and steps its statements and finalizes them before it answers, so a kept
// connection holds no statement, and no read open, between calls.
//
// The file's layout: 64 KiB pages, so a document of a few MiB sits in a few dozen overflow
// pages rather than hundreds, and a write-ahead log, so a save writes each changed page once
// (to the log) instead of twice (rollback journal, then file). Every connection runs with
// `synchronous = FULL`: in write-ahead-log mode that syncs the log at each commit, so a write
// that was answered survives a crash of the program and a power cut alike (NORMAL would sync
// only at checkpoints, and a power cut could take back the last answered writes).
//
// A document's revision names its exact text (a 128-bit hash of it), so any writer, in this
// process or another, moves it, and it survives restarts: a writer that read revision R can
// ask to write only while R is still what is stored.

#include <sqlite3.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace quorix_telu {

inline constexpr std::string_view kStateDbFileName = "pelmacori.db";

// The store runs exactly these statements.
inline constexpr std::string_view kCreateStateTableSql =
    "CREATE TABLE IF NOT EXISTS app_state_store (\n"
    "                id INTEGER PRIMARY KEY CHECK (id = 1),\n"
    "                state_json TEXT NOT NULL,\n"
    "                updated_at TEXT NOT NULL\n"
    "            )";
inline constexpr std::string_view kReadStateRowSql = "SELECT state_json FROM app_state_store WHERE id = 1";
// The stored value's type alone: SQLite answers it without reading the text's pages.
inline constexpr std::string_view kReadStateTypeSql = "SELECT typeof(state_json) FROM app_state_store WHERE id = 1";
// The row's write without the text's hash, as an older build makes it (the benchmarks' bare
// upsert); this store writes kUpsertCheckedStateRowSql.
inline constexpr std::string_view kUpsertStateRowSql =
    "INSERT INTO app_state_store (id, state_json, updated_at)\n"
    "             VALUES (1, ?1, ?2)\n"
    "             ON CONFLICT(id) DO UPDATE\n"
    "             SET state_json = excluded.state_json,\n"
    "                 updated_at = excluded.updated_at";

// Beside the text, its hash and the `updated_at` it was written with ("<revision> <updated_at>"),
// written in the same statement, so a byte of the text changed on disk is found when it is read
// instead of opening as the document. A table an older build made gains the column at its next
// save; until then, and for a row some other writer replaced without it (its `updated_at` then
// differs from the one the hash names), the text is read unchecked, as before.
inline constexpr std::string_view kAddStateHashColumnSql = "ALTER TABLE app_state_store ADD COLUMN state_hash TEXT";
inline constexpr std::string_view kReadCheckedStateRowSql =
    "SELECT state_json, updated_at, state_hash FROM app_state_store WHERE id = 1";
inline constexpr std::string_view kReadCheckedStateTypeSql =
    "SELECT typeof(state_json), updated_at, state_hash FROM app_state_store WHERE id = 1";
inline constexpr std::string_view kUpsertCheckedStateRowSql =
    "INSERT INTO app_state_store (id, state_json, updated_at, state_hash)\n"
    "             VALUES (1, ?1, ?2, ?3)\n"
    "             ON CONFLICT(id) DO UPDATE\n"
    "             SET state_json = excluded.state_json,\n"
    "                 updated_at = excluded.updated_at,\n"
    "                 state_hash = excluded.state_hash";

inline constexpr int kStatePageSize = 65536;

// The statements of a checked write: its read of the stored text and its write are one
// transaction, taken for writing at once so no other writer can slip in between.
inline constexpr std::string_view kBeginWriteSql = "BEGIN IMMEDIATE";
inline constexpr std::string_view kCommitSql = "COMMIT";
inline constexpr std::string_view kRollbackSql = "ROLLBACK";

// The revision of "nothing stored yet".
inline constexpr std::string_view kNoDocumentRevision = "";

// 32 lower-case hexadecimal digits naming `text` (XXH3, 128 bits): equal texts, equal revisions.
std::string document_revision(std::string_view text);

struct StoredDocument {
  std::optional<std::string> text;  // nullopt: nothing stored yet
  std::string revision;             // of `text`; kNoDocumentRevision when nothing is stored
};

struct DocumentWrite {
  bool written = false;  // false: the stored document was no longer the expected one
  std::string revision;  // the revision stored now (the new text's when written)
};

// The kind of a failing SQLite call, from its extended result code and the system's error
// number behind it: an I/O error the system reported as a full disk (ENOSPC) is a full disk.
ErrorKind state_db_error_kind(int extended_code, int system_errno);

// The failing call on `db` as an error of its kind (above), with SQLite's message, its code's
// description when it gives none; a full disk reads as SQLite's own text for it, "database or
// disk is full".
Error state_db_error(sqlite3* db, int code);

// A failed system call (a folder that could not be made) as an error of its kind: ENOSPC a full
// disk, EROFS a read-only file system.
Error os_error(int system_errno);

struct StateDbCloser {
  void operator()(sqlite3* db) const noexcept;
};
using StateDbConnection = std::unique_ptr<sqlite3, StateDbCloser>;

// Opens `path` read-write (created when missing) with URI names, no per-connection mutex,
// extended result codes, a 5000 ms busy timeout, `synchronous = FULL` and a log of at most
// 16 MiB. The connection closes when dropped.
Result<StateDbConnection> open_state_db(const std::filesystem::path& path);

// At start, before any connection opens: each connection's page cache takes its pages from the
// heap as it fills, instead of setting aside room for 20 pages (1.3 MiB at this page size) that it
// keeps until it closes, so the pages it lets go go back to the heap (KeptStateDb::release_cache).
void take_page_caches_from_heap();

// Creates the folders above `path`, the database file (in the layout above) and the table when
// missing, then brings an older file to that layout (see `convert_state_db_layout`).
Result<void> init_state_db(const std::filesystem::path& path);

// What the file's layout is now.
struct StateDbLayout {
  int page_size = 0;
  std::string journal_mode;  // as SQLite names it: "wal", "delete", ...
};
Result<StateDbLayout> state_db_layout(sqlite3* db);

// Brings a file to 64 KiB pages and the write-ahead log, each step atomic: the page size
// changes through VACUUM, which rewrites the file under a rollback journal (a crash or power
// cut in the middle leaves the old file as it was), and the switch of journal mode is one
// locked change of the header. Waits for no other connection: when another one holds the file,
// it stays as it is, works as before, and converts at a later start. Answers the layout the
// file has afterwards; an error only when the layout cannot even be read.
Result<StateDbLayout> convert_state_db_layout(sqlite3* db);

// Inserts row 1 or replaces its text, time and the text's hash (adding the hash's column to a
// table an older build made); answers the number of rows changed.
Result<int> upsert_state_row(sqlite3* db, const std::string& state_json, const std::string& updated_at);

struct StateDbStatementFinalizer {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using StateDbStatement = std::unique_ptr<sqlite3_stmt, StateDbStatementFinalizer>;

// The read of the row, prepared: the text with its hash where the table has the hash's column
// (kReadCheckedStateRowSql), else the text alone (kReadStateRowSql). A failure is the second
// one's, with its code left on `db`.
Result<StateDbStatement> prepare_state_row_read(sqlite3* db);

// The revision of the text in the first column of `row` (stepped to a row of
// prepare_state_row_read), checked against the hash kept beside it: SQLite's text for a damaged file,
// "database disk image is malformed", when that hash names another text.
Result<std::string> checked_row_revision(sqlite3_stmt* row);

// The stored document text, or nullopt when no row exists yet. A stored value that is not
// UTF-8 text is an error, never a null; so is a text its kept hash does not name.
Result<std::optional<std::string>> read_state_row(sqlite3* db);

// Room read_state_document leaves behind the text it reads, so that a caller appends a line
// (the window's read answers the text, then its revision) without copying the text again.
inline constexpr std::size_t kStoredTextSpare = 256;

// The stored document and its revision, checked as read_state_row checks it.
Result<StoredDocument> read_state_document(sqlite3* db);

// SQLite's data version for this connection: it changes whenever another connection, another
// program's included, commits to the file. Read in a transaction of its own.
Result<sqlite3_int64> state_data_version(sqlite3* db);

struct StoredTextView {
  std::string_view text;
  std::string revision;
};

// Reads the stored row's text into `buffer`, whose memory serves read after read (SQLite's own
// copy of a large value would be fresh memory each time), and answers a view of it with its
// revision, checked against its kept hash; nullopt when no row exists yet. A value that is not
// text is an error; its UTF-8 is not checked (the reader that keeps a reply checks what it makes
// of it). `spare`: room to leave behind the text in the buffer.
Result<std::optional<StoredTextView>> read_state_text_into(sqlite3* db, std::string& buffer, std::size_t spare = 0);

// Replaces the stored document with `text` and `updated_at`. Without `expected` it writes
// unconditionally (one statement). With `expected` it writes only when the stored revision is
// still `expected`; the read, the check and the write are one immediate transaction, rolled
// back on any failure.
Result<DocumentWrite> write_state_document(sqlite3* db, const std::string& text, const std::string& updated_at,
                                           const std::optional<std::string>& expected);

// Whole Unix seconds as decimal text; "0" for instants before 1970.
std::string unix_seconds_text_at(std::chrono::system_clock::time_point when);
std::string unix_seconds_text();

}  // namespace quorix_telu
