#pragma once
// The single-row document table and the connection discipline shared by every reader and
// writer of `pelmacori.db`: one connection per operation, one statement per step, all
// statements prepared, bound, stepped once and finalized before the connection closes.

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace quorix_telu {

inline constexpr std::string_view kStateDbFileName = "pelmacori.db";

// The store runs exactly these three statements.
inline constexpr std::string_view kCreateStateTableSql =
    "CREATE TABLE IF NOT EXISTS app_state_store (\n"
    "                id INTEGER PRIMARY KEY CHECK (id = 1),\n"
    "                state_json TEXT NOT NULL,\n"
    "                updated_at TEXT NOT NULL\n"
    "            )";
inline constexpr std::string_view kReadStateRowSql = "SELECT state_json FROM app_state_store WHERE id = 1";
inline constexpr std::string_view kUpsertStateRowSql =
    "INSERT INTO app_state_store (id, state_json, updated_at)\n"
    "             VALUES (1, ?1, ?2)\n"
    "             ON CONFLICT(id) DO UPDATE\n"
    "             SET state_json = excluded.state_json,\n"
    "                 updated_at = excluded.updated_at";

struct StateDbCloser {
  void operator()(sqlite3* db) const noexcept;
};
using StateDbConnection = std::unique_ptr<sqlite3, StateDbCloser>;

// Opens `path` read-write (created when missing) with URI names, no per-connection mutex,
// extended result codes and a 5000 ms busy timeout. The connection closes when dropped.
Result<StateDbConnection> open_state_db(const std::filesystem::path& path);

// Creates the folders above `path`, the database file and the table when missing.
Result<void> init_state_db(const std::filesystem::path& path);

// Inserts row 1 or replaces its text and time; answers the number of rows changed.
Result<int> upsert_state_row(sqlite3* db, const std::string& state_json, const std::string& updated_at);

// The stored document text, or nullopt when no row exists yet. A stored value that is not
// UTF-8 text is an error, never a null.
Result<std::optional<std::string>> read_state_row(sqlite3* db);

// Whole Unix seconds as decimal text; "0" for instants before 1970.
std::string unix_seconds_text_at(std::chrono::system_clock::time_point when);
std::string unix_seconds_text();

}  // namespace quorix_telu
