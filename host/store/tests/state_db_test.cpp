#include "store/state_db.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "store/tests/temp_dir.hpp"
#include "text/utf8.hpp"

namespace quorix_telu {
namespace {

using testing::TempDir;
using namespace std::chrono_literals;

// Runs one statement on a connection of the test's own.
void exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
}

StateDbConnection open_or_fail(const std::filesystem::path& path) {
  auto db = open_state_db(path);
  if (!db) ADD_FAILURE() << db.error();
  return db ? std::move(db.value()) : StateDbConnection();
}

TEST(StateDbStatements, KeepTheirExactLayout) {
  EXPECT_EQ(kCreateStateTableSql.size(), 196u);
  EXPECT_EQ(kReadStateRowSql.size(), 51u);
  EXPECT_EQ(kUpsertStateRowSql.size(), 228u);
  EXPECT_NE(kCreateStateTableSql.back(), '\n');
  EXPECT_NE(kUpsertStateRowSql.back(), '\n');
}

TEST(InitStateDb, CreatesMissingFoldersFileAndTable) {
  TempDir dir;
  const auto path = dir / "a/b/pelmacori.db";
  ASSERT_TRUE(init_state_db(path).ok());
  ASSERT_TRUE(std::filesystem::exists(path));

  auto db = open_or_fail(path);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db.get(), "SELECT sql FROM sqlite_master WHERE name = 'app_state_store'", -1, &statement,
                               nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  // SQLite keeps the statement as written, without its "IF NOT EXISTS".
  std::string expected(kCreateStateTableSql);
  expected.erase(expected.find("IF NOT EXISTS "), 14);
  EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), expected);
  sqlite3_finalize(statement);
}

TEST(InitStateDb, LeavesAnExistingRowAlone) {
  TempDir dir;
  const auto path = dir / "pelmacori.db";
  ASSERT_TRUE(init_state_db(path).ok());
  {
    auto db = open_or_fail(path);
    ASSERT_TRUE(upsert_state_row(db.get(), "{\"kept\":true}", "1").ok());
  }
  ASSERT_TRUE(init_state_db(path).ok());
  auto db = open_or_fail(path);
  auto row = read_state_row(db.get());
  ASSERT_TRUE(row.ok()) << row.error();
  EXPECT_EQ(row.value(), std::optional<std::string>("{\"kept\":true}"));
}

TEST(InitStateDb, ReportsFolderCreationWithTheSystemsWording) {
  TempDir dir;
  std::ofstream(dir / "file") << "not a folder";
  auto result = init_state_db(dir / "file/sub/pelmacori.db");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Not a directory (os error 20)");
}

TEST(InitStateDb, ReportsAFolderThatCannotBeWritten) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  TempDir dir;
  std::filesystem::create_directory(dir / "locked");
  std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  auto result = init_state_db(dir / "locked/pelmacori.db");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "unable to open database file: " + (dir / "locked/pelmacori.db").string());
}

TEST(OpenStateDb, UnopenableFileGivesSqliteMessageAndPath) {
  TempDir dir;
  const auto path = dir / "missing-folder/pelmacori.db";
  auto db = open_state_db(path);
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error(), "unable to open database file: " + path.string());
}

TEST(OpenStateDb, RefusesPathsSqliteCannotTakeAsUtf8) {
  TempDir dir;
  const std::pair<std::string, std::string> cases[] = {
      {std::string("bad\0name.db", 11), "Database path contains a NUL character"},
      {"bad\xFFname.db", "Database path is not valid UTF-8"},
  };
  for (const auto& [name, expected] : cases) {
    auto db = open_state_db(dir.path() / name);
    ASSERT_FALSE(db.ok());
    EXPECT_EQ(db.error(), expected);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(OpenStateDb, OpensReadWriteWithExtendedResultCodes) {
  TempDir dir;
  auto db = open_or_fail(dir / "x.db");
  EXPECT_EQ(sqlite3_db_readonly(db.get(), "main"), 0);
  exec(db.get(), "CREATE TABLE t (x INTEGER PRIMARY KEY)");
  exec(db.get(), "INSERT INTO t VALUES (1)");
  EXPECT_EQ(sqlite3_exec(db.get(), "INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr),
            SQLITE_CONSTRAINT_PRIMARYKEY);
}

TEST(StateRow, UpsertInsertsThenReplaces) {
  TempDir dir;
  const auto path = dir / "pelmacori.db";
  ASSERT_TRUE(init_state_db(path).ok());
  auto db = open_or_fail(path);

  auto empty = read_state_row(db.get());
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(empty.value().has_value());

  for (const char* text : {"first", "second"}) {
    auto changed = upsert_state_row(db.get(), text, "17");
    ASSERT_TRUE(changed.ok()) << changed.error();
    EXPECT_EQ(changed.value(), 1);
  }
  auto row = read_state_row(db.get());
  ASSERT_TRUE(row.ok());
  EXPECT_EQ(row.value(), std::optional<std::string>("second"));

  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db.get(), "SELECT count(*), updated_at FROM app_state_store", -1, &statement, nullptr);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement, 0), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)), "17");
  sqlite3_finalize(statement);
}

TEST(StateRow, KeepsAnyTextByteForByte) {
  TempDir dir;
  const auto path = dir / "pelmacori.db";
  ASSERT_TRUE(init_state_db(path).ok());
  auto db = open_or_fail(path);
  const std::string texts[] = {"", "not json", std::string("nul\0inside", 10), "تطبيق • ü", "{\"a\":[1,2]}  "};
  for (const auto& text : texts) {
    ASSERT_TRUE(upsert_state_row(db.get(), text, "1").ok());
    auto row = read_state_row(db.get());
    ASSERT_TRUE(row.ok()) << row.error();
    EXPECT_EQ(row.value(), std::optional<std::string>(text));
  }
}

TEST(StateRow, StoredValueThatIsNotUtf8TextIsAnError) {
  TempDir dir;
  const auto path = dir / "pelmacori.db";
  ASSERT_TRUE(init_state_db(path).ok());
  auto db = open_or_fail(path);
  const std::pair<const char*, const char*> cases[] = {
      {"INSERT OR REPLACE INTO app_state_store VALUES (1, CAST(X'C328' AS TEXT), '1')",
       "Stored state_json is not valid UTF-8 text"},
      {"INSERT OR REPLACE INTO app_state_store VALUES (1, X'7B7D', '1')", "Stored state_json is not text"},
  };
  for (const auto& [sql, expected] : cases) {
    exec(db.get(), sql);
    auto row = read_state_row(db.get());
    ASSERT_FALSE(row.ok()) << sql;
    EXPECT_EQ(row.error(), expected);
  }
}

TEST(StateRow, MissingTableIsSqlitesOwnError) {
  TempDir dir;
  auto db = open_or_fail(dir / "empty.db");
  auto row = read_state_row(db.get());
  ASSERT_FALSE(row.ok());
  EXPECT_EQ(row.error().rfind("no such table: app_state_store", 0), 0u) << row.error();
  auto written = upsert_state_row(db.get(), "x", "1");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().rfind("no such table: app_state_store", 0), 0u) << written.error();
}

TEST(UnixSecondsText, WholeSecondsAndZeroBeforeTheEpoch) {
  using Clock = std::chrono::system_clock;
  const std::pair<Clock::time_point, std::string> cases[] = {
      {Clock::time_point{}, "0"},
      {Clock::time_point{} - 1s, "0"},
      {Clock::time_point{} - 500ms, "0"},
      {Clock::time_point{} - 24h * 365 * 30, "0"},
      {Clock::time_point{} + 1735689600s + 999ms, "1735689600"},
      {Clock::time_point{} + 4102444800s, "4102444800"},
  };
  for (const auto& [when, expected] : cases) EXPECT_EQ(unix_seconds_text_at(when), expected);
  EXPECT_NE(unix_seconds_text(), "0");
}

TEST(Utf8, AcceptsWellFormedAndRefusesTheRest) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"ascii", true},
      {"\xC3\xA9", true},
      {"\xE2\x80\xA2", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\xC0\xAF", false},
      {"\xE0\x80\xAF", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"\xC3", false},
      {"\xFF", false},
      {"a\x80", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(utf8::is_valid(text), valid) << ::testing::PrintToString(text);
}

}  // namespace
}  // namespace quorix_telu
