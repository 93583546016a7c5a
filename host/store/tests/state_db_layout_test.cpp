// The database file's layout: new files start with 64 KiB pages and the write-ahead log, older
// files convert once without losing or half-changing the stored document, and a file that
// cannot convert now keeps working as it is.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "store/database_check.hpp"
#include "store/state_db.hpp"
#include "store/tests/temp_dir.hpp"

namespace quorix_telu {
namespace {

using testing::TempDir;

void exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  ASSERT_EQ(code, SQLITE_OK) << sql << ": " << (message ? message : "");
}

int pragma_int(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
  const int value = sqlite3_column_int(statement, 0);
  sqlite3_finalize(statement);
  return value;
}

// A document text of about `bytes` bytes, some of it outside ASCII, different for each `seed`.
std::string document(std::size_t bytes, int seed) {
  std::string text = "{\"seed\":" + std::to_string(seed) + ",\"invoices\":[";
  for (int i = 0; text.size() < bytes; ++i)
    text += "{\"id\":\"inv-" + std::to_string(i) + "\",\"client\":\"Café Rabat\"},";
  text += "{}]}";
  return text;
}

// A file as an older build wrote it: the store's table and one row, in the given layout.
void write_old_file(const std::filesystem::path& path, int page_size, const char* journal_mode,
                    const std::string& text) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  exec(db, "PRAGMA page_size = " + std::to_string(page_size));
  exec(db, std::string(kCreateStateTableSql));
  exec(db, std::string("PRAGMA journal_mode = ") + journal_mode);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO app_state_store VALUES (1, ?1, '1700000000')", -1, &statement, nullptr),
            SQLITE_OK);
  sqlite3_bind_text64(statement, 1, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_DONE);
  sqlite3_finalize(statement);
  ASSERT_EQ(pragma_int(db, "PRAGMA page_size"), page_size);
  sqlite3_close(db);
}

StateDbConnection open_or_fail(const std::filesystem::path& path) {
  auto db = open_state_db(path);
  if (!db) ADD_FAILURE() << db.error();
  return db ? std::move(db.value()) : StateDbConnection();
}

StateDbLayout layout_of(const std::filesystem::path& path) {
  auto db = open_or_fail(path);
  auto layout = state_db_layout(db.get());
  if (!layout) ADD_FAILURE() << layout.error();
  return layout ? layout.value() : StateDbLayout{};
}

// The stored row and its time, after SQLite checked the whole file.
void expect_intact(const std::filesystem::path& path, const std::string& text) {
  auto db = open_or_fail(path);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db.get(), "PRAGMA integrity_check", -1, &statement, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "ok");
  sqlite3_finalize(statement);
  auto row = read_state_row(db.get());
  ASSERT_TRUE(row.ok()) << row.error();
  ASSERT_TRUE(row.value().has_value());
  EXPECT_TRUE(*row.value() == text) << "the stored document changed";
  ASSERT_EQ(sqlite3_prepare_v2(db.get(), "SELECT updated_at FROM app_state_store", -1, &statement, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "1700000000");
  sqlite3_finalize(statement);
}

TEST(StateDbLayout, NewFileHasLargePagesWriteAheadLogAndSyncsEachCommit) {
  TempDir dir;
  const auto path = dir / "pelmacori.db";
  ASSERT_TRUE(init_state_db(path).ok());
  const StateDbLayout layout = layout_of(path);
  EXPECT_EQ(layout.page_size, kStatePageSize);
  EXPECT_EQ(layout.journal_mode, "wal");
  auto db = open_or_fail(path);
  EXPECT_EQ(pragma_int(db.get(), "PRAGMA synchronous"), 2) << "every connection syncs each commit (FULL)";
}

TEST(StateDbLayout, OlderFilesConvertOnceKeepingTheDocument) {
  const std::pair<int, const char*> layouts[] = {
      {4096, "delete"}, {1024, "truncate"}, {4096, "wal"}, {kStatePageSize, "delete"}};
  for (const auto& [page_size, journal_mode] : layouts) {
    SCOPED_TRACE(std::to_string(page_size) + " " + journal_mode);
    TempDir dir;
    const auto path = dir / "pelmacori.db";
    const std::string text = document(600 * 1000, page_size);
    write_old_file(path, page_size, journal_mode, text);

    ASSERT_TRUE(init_state_db(path).ok());
    const StateDbLayout layout = layout_of(path);
    EXPECT_EQ(layout.page_size, kStatePageSize);
    EXPECT_EQ(layout.journal_mode, "wal");
    expect_intact(path, text);

    // Converted files are left alone afterwards, and take writes as before.
    ASSERT_TRUE(init_state_db(path).ok());
    auto db = open_or_fail(path);
    ASSERT_TRUE(upsert_state_row(db.get(), "{\"after\":1}", "1").ok());
    EXPECT_EQ(read_state_row(db.get()).value(), std::optional<std::string>("{\"after\":1}"));
  }
}

TEST(StateDbLayout, FileInUseKeepsItsLayoutAndWorksUntilALaterStart) {
  TempDir dir;
  const auto path = dir / "pelmacori.db";
  const std::string text = document(200 * 1000, 7);
  write_old_file(path, 4096, "delete", text);

  {
    // Another program in the middle of reading the file.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &reader), SQLITE_OK);
    exec(reader, "BEGIN");
    exec(reader, "SELECT count(*) FROM app_state_store");
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(init_state_db(path).ok());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << "start-up waited for the reader";
    exec(reader, "COMMIT");
    sqlite3_close(reader);
  }
  StateDbLayout layout = layout_of(path);
  EXPECT_EQ(layout.page_size, 4096);
  EXPECT_EQ(layout.journal_mode, "delete");
  expect_intact(path, text);

  ASSERT_TRUE(init_state_db(path).ok());
  layout = layout_of(path);
  EXPECT_EQ(layout.page_size, kStatePageSize);
  EXPECT_EQ(layout.journal_mode, "wal");
  expect_intact(path, text);
}

// The program killed at any moment of the conversion: the next start checks and opens the old
// file or the converted one, never a mix, and the document as it was. The kills come later and later, a
// sixth of one whole conversion apart, until a conversion ends before its kill.
TEST(StateDbLayout, ConversionKilledAtAnyMomentLeavesAWholeFile) {
  const std::string text = document(2 * 1000 * 1000, 3);
  std::chrono::microseconds step{};
  {
    TempDir dir;
    write_old_file(dir / "pelmacori.db", 4096, "delete", text);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(init_state_db(dir / "pelmacori.db").ok());
    step = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started) / 6;
  }
  bool finished = false;
  for (int kill_at = 0; !finished && kill_at < 60; ++kill_at) {
    SCOPED_TRACE("killed after " + std::to_string((step * kill_at).count()) + " us");
    TempDir dir;
    const auto path = dir / "pelmacori.db";
    write_old_file(path, 4096, "delete", text);

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) _exit(init_state_db(path).ok() ? 0 : 1);
    usleep(static_cast<useconds_t>((step * kill_at).count()));
    int status = 0;
    finished = waitpid(child, &status, WNOHANG) == child;
    if (!finished) {
      kill(child, SIGKILL);
      ASSERT_EQ(waitpid(child, &status, 0), child);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // The start-up check comes first: it must take in what the kill left, not refuse the file.
    auto checked = check_state_db_readable(path);
    EXPECT_TRUE(checked.ok()) << checked.error();
    const StateDbLayout layout = layout_of(path);
    EXPECT_TRUE(layout.page_size == 4096 || layout.page_size == kStatePageSize) << layout.page_size;
    if (finished) {
      EXPECT_EQ(layout.page_size, kStatePageSize);
    }
    expect_intact(path, text);
    ASSERT_TRUE(init_state_db(path).ok());
    EXPECT_EQ(layout_of(path).page_size, kStatePageSize);
    expect_intact(path, text);
  }
  EXPECT_TRUE(finished) << "no conversion ended in time to see its result";
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The document as the file alone gives it, without what lies beside it, or SQLite's error.
std::string read_file_alone(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  const std::string uri = "file:" + path.string() + "?immutable=1";
  sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  auto row = read_state_row(db);
  sqlite3_close(db);
  return row ? row.value().value_or("(no row)") : "error: " + row.error();
}

// Replaces the stored text on a connection of a child process that ends without closing it.
// `stop` runs in the child once the text is written and decides how it ends.
void write_in_child(const std::filesystem::path& path, const char* setup, const std::string& text, void (*stop)()) {
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    sqlite3* db = nullptr;
    sqlite3_stmt* update = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, setup, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "UPDATE app_state_store SET state_json = ?1", -1, &update, nullptr) != SQLITE_OK ||
        sqlite3_bind_text64(update, 1, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK ||
        sqlite3_step(update) != SQLITE_DONE)
      _exit(1);
    stop();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "the child's write failed";
}

// An older file killed in the middle of a write: pages of the new text already in the file
// (a one-page cache spills them there), the old ones in its rollback journal.
void leave_hot_journal(const std::filesystem::path& path, const std::string& stored, const std::string& unfinished) {
  write_old_file(path, 4096, "delete", stored);
  write_in_child(path, "PRAGMA cache_size = 1; BEGIN IMMEDIATE", unfinished, [] { raise(SIGKILL); });
}

// A write committed to the write-ahead log by a program that died, and the log's copy into the
// file cut short after the lower half of its pages, as a checkpoint killed midway leaves it.
void leave_half_copied_log(const std::filesystem::path& path, const std::string& stored, const std::string& committed) {
  write_old_file(path, kStatePageSize, "wal", stored);
  write_in_child(path, "PRAGMA wal_autocheckpoint = 0", committed, [] {});
  const std::string log = file_bytes(path.native() + "-wal");
  const auto be32 = [&](std::size_t at) {
    return std::uint32_t{static_cast<unsigned char>(log[at])} << 24 |
           std::uint32_t{static_cast<unsigned char>(log[at + 1])} << 16 |
           std::uint32_t{static_cast<unsigned char>(log[at + 2])} << 8 | static_cast<unsigned char>(log[at + 3]);
  };
  const std::size_t page_size = be32(8);
  ASSERT_EQ(page_size, static_cast<std::size_t>(kStatePageSize));
  std::vector<std::pair<std::uint32_t, std::size_t>> frames;  // page number, where its bytes lie
  for (std::size_t at = 32; at + 24 + page_size <= log.size(); at += 24 + page_size)
    frames.emplace_back(be32(at), at + 24);
  ASSERT_GT(frames.size(), 2u);
  std::sort(frames.begin(), frames.end());
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  for (std::size_t i = 0; i < frames.size() / 2; ++i) {
    file.seekp(static_cast<std::streamoff>((frames[i].first - 1) * page_size));
    file.write(log.data() + frames[i].second, static_cast<std::streamsize>(page_size));
  }
}

// A kill or a power cut leaves a log beside a whole file: the start takes it in as SQLite would,
// checks the database it recovered and opens it with the document it held.
TEST(StateDbLayout, ALogLeftBesideTheFileIsTakenInBeforeTheStartUpCheck) {
  const std::string stored = document(400 * 1000, 1);
  const std::string next = document(420 * 1000, 2);
  const struct {
    const char* what;
    void (*leave)(const std::filesystem::path&, const std::string&, const std::string&);
    const char* log;
    const std::string& expected;
  } cases[] = {
      {"a rollback journal of an unfinished write", leave_hot_journal, "-journal", stored},
      {"a write-ahead log half copied into the file", leave_half_copied_log, "-wal", next},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const auto path = dir / "pelmacori.db";
    c.leave(path, stored, next);
    ASSERT_TRUE(std::filesystem::exists(path.native() + c.log));
    ASSERT_NE(read_file_alone(path), c.expected) << "the file alone is not the database";

    auto checked = check_state_db_readable(path);
    ASSERT_TRUE(checked.ok()) << checked.error();
    ASSERT_TRUE(init_state_db(path).ok());
    expect_intact(path, c.expected);
    EXPECT_EQ(layout_of(path).page_size, kStatePageSize);
  }
}

}  // namespace
}  // namespace quorix_telu
