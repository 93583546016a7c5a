// The database file's layout: new files start with 64 KiB pages and the write-ahead log, older
// files convert once without losing or half-changing the stored document, and a file that
// cannot convert now keeps working as it is.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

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

// The program killed at any moment of the conversion: the next start finds the old file or the
// converted one, never a mix, and the document as it was. The kills come later and later, a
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

}  // namespace
}  // namespace quorix_telu
