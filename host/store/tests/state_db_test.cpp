/*
 * Tests for the store's SQLite file: creating folders, file and table, opening connections,
 * reading and replacing the single state row, turning SQLite and system errors into error kinds
 * and texts, and formatting Unix seconds. Each test works in its own TempDir and opens connections
 * through open_or_fail. To get a full disk without filling one, FailingSharedIndex registers a
 * copy of the system VFS as SQLite's default. Its open and map callbacks share module-level state
 * with it, so only one instance may exist at a time, and the file must already exist before the
 * instance is made.
 */
#include "store/state_db.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <tuple>

#include "store/tests/temp_dir.hpp"

namespace quorix_telu {
namespace {

using testing::TempDir;
using namespace std::chrono_literals;

// Runs one statement on a connection of the test's own.
void exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  // ASSERT_EQ returns only from this helper, so a failed statement marks the test failed while the
  // caller goes on.
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
}

// On failure this records a non-fatal failure and returns a default-constructed connection, so the
// test keeps running and reports what fails next.
StateDbConnection open_or_fail(const std::filesystem::path& path) {
  auto db = open_state_db(path);
  if (!db) ADD_FAILURE() << db.error();
  return db ? std::move(db.value()) : StateDbConnection();
}

TEST(StateDbStatements, KeepTheirExactLayout) {
  // The statements' lengths are pinned, so any change to their text, even to whitespace, fails
  // here, and neither statement may end in a newline.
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
  // 14 is the length of "IF NOT EXISTS " with its trailing space, which SQLite drops from the
  // stored schema text.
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
  // "file" is a regular file, so creating "file/sub" fails with ENOTDIR, reported as the system's
  // message followed by its number.
  auto result = init_state_db(dir / "file/sub/pelmacori.db");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Not a directory (os error 20)");
}

TEST(InitStateDb, ReportsAFolderThatCannotBeWritten) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  TempDir dir;
  std::filesystem::create_directory(dir / "locked");
  // Owner read and execute without write: the folder can be entered but nothing can be created in
  // it, so SQLite cannot create the file.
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
  // Both paths are refused before anything touches the disk, so the folder stays empty.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(OpenStateDb, OpensReadWriteWithExtendedResultCodes) {
  TempDir dir;
  auto db = open_or_fail(dir / "x.db");
  EXPECT_EQ(sqlite3_db_readonly(db.get(), "main"), 0);
  exec(db.get(), "CREATE TABLE t (x INTEGER PRIMARY KEY)");
  exec(db.get(), "INSERT INTO t VALUES (1)");
  // With extended result codes on, the duplicate key gives SQLITE_CONSTRAINT_PRIMARYKEY rather
  // than plain SQLITE_CONSTRAINT.
  EXPECT_EQ(sqlite3_exec(db.get(), "INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr),
            SQLITE_CONSTRAINT_PRIMARYKEY);
}

// The system's error behind SQLite's I/O error when it grows the write-ahead log's index, where
// a full disk shows first: the disk's space is checked by writing to that file.
int shared_index_errno = 0;
// SQLite's callbacks are plain function pointers that cannot capture, so the system VFS, the
// patched method table and the saved xShmMap live at namespace scope.
sqlite3_vfs* system_vfs = nullptr;
sqlite3_io_methods failing_methods;
int (*system_shm_map)(sqlite3_file*, int, int, int, void volatile**) = nullptr;

// Opens and maps what the index holds already, and fails where it would have to grow.
int fail_to_grow_index(sqlite3_file* file, int page, int page_size, int, void volatile** mapped) {
  // Passing 0 as the extend flag maps only regions that exist already. If a region is missing, the
  // call succeeds and leaves the pointer null; that case becomes SQLITE_IOERR_SHMSIZE with errno
  // set, as if growing the index had failed.
  const int code = system_shm_map(file, page, page_size, 0, mapped);
  if (code != SQLITE_OK || *mapped) return code;
  errno = shared_index_errno;
  return SQLITE_IOERR_SHMSIZE;
}

int open_with_failing_index(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  const int code = system_vfs->xOpen(system_vfs, name, file, flags, out_flags);
  // Only the main database file gets the patched table; journals and logs keep the system's
  // methods. The table is copied from the file's own methods, so every other call behaves as
  // before.
  if (code == SQLITE_OK && file->pMethods && (flags & SQLITE_OPEN_MAIN_DB)) {
    failing_methods = *file->pMethods;
    system_shm_map = failing_methods.xShmMap;
    failing_methods.xShmMap = fail_to_grow_index;
    file->pMethods = &failing_methods;
  }
  return code;
}

// Every connection opened in its lifetime meets that error.
class FailingSharedIndex {
 public:
  // Registering the copy as the default (the 1) routes init_state_db's opens through
  // open_with_failing_index without naming this VFS anywhere.
  explicit FailingSharedIndex(int error) {
    shared_index_errno = error;
    system_vfs = sqlite3_vfs_find(nullptr);
    vfs_ = *system_vfs;
    vfs_.zName = "failing-shared-index";
    vfs_.xOpen = open_with_failing_index;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~FailingSharedIndex() { sqlite3_vfs_unregister(&vfs_); }

 private:
  sqlite3_vfs vfs_;
};

TEST(StateDbErrors, AFullDiskIsNamedSoEvenWhereSqliteSaysIoError) {
  const std::tuple<int, std::string, ErrorKind> cases[] = {
      {ENOSPC, "database or disk is full", ErrorKind::disk_full},
      {EIO, "disk I/O error", ErrorKind::io_error},
  };
  TempDir dir;
  for (const auto& [error, expected, kind] : cases) {
    SCOPED_TRACE(expected);
    const auto path = dir / ("pelmacori-" + std::to_string(error) + ".db");
    // The first init runs before the failing VFS exists, so the file is already created and set
    // up; only the second init meets the failing index.
    ASSERT_TRUE(init_state_db(path).ok());
    // Scoped to one iteration, so the VFS is unregistered before the next iteration's first init.
    FailingSharedIndex failing(error);
    auto started = init_state_db(path);
    ASSERT_FALSE(started.ok());
    // The errno alone picks the wording: ENOSPC reads as a full disk and EIO as a plain I/O error,
    // though SQLite returns the same code for both.
    EXPECT_EQ(started.error(), expected);
    EXPECT_EQ(started.failure().kind, kind);
  }
}

// Where the code is known, it becomes the kind the user is told about.
TEST(StateDbErrors, EachCodeHasItsKind) {
  const struct {
    int code;
    int system_errno;
    ErrorKind kind;
  } cases[] = {
      {SQLITE_FULL, 0, ErrorKind::disk_full},
      {SQLITE_IOERR_WRITE, ENOSPC, ErrorKind::disk_full},
      {SQLITE_IOERR_SHMSIZE, ENOSPC, ErrorKind::disk_full},
      {SQLITE_CANTOPEN, ENOSPC, ErrorKind::disk_full},
      {SQLITE_BUSY, 0, ErrorKind::busy},
      {SQLITE_BUSY_SNAPSHOT, 0, ErrorKind::busy},
      {SQLITE_LOCKED, 0, ErrorKind::busy},
      {SQLITE_READONLY, 0, ErrorKind::read_only},
      {SQLITE_READONLY_DBMOVED, 0, ErrorKind::read_only},
      {SQLITE_CANTOPEN, EACCES, ErrorKind::cannot_open},
      {SQLITE_CORRUPT, 0, ErrorKind::damaged},
      {SQLITE_CORRUPT_INDEX, 0, ErrorKind::damaged},
      {SQLITE_IOERR_FSYNC, EIO, ErrorKind::io_error},
      {SQLITE_NOTADB, 0, ErrorKind::other},
      {SQLITE_CONSTRAINT, 0, ErrorKind::other},
      {SQLITE_ERROR, 0, ErrorKind::other},
  };
  for (const auto& c : cases)
    EXPECT_EQ(state_db_error_kind(c.code, c.system_errno), c.kind) << c.code << " errno " << c.system_errno;

  const std::pair<int, ErrorKind> os_cases[] = {
      {ENOSPC, ErrorKind::disk_full}, {EROFS, ErrorKind::read_only}, {EACCES, ErrorKind::other}};
  for (const auto& [system_errno, kind] : os_cases) EXPECT_EQ(os_error(system_errno).kind, kind) << system_errno;
  // The text is the system's message followed by "(os error N)", here with 28 for ENOSPC.
  EXPECT_EQ(os_error(ENOSPC).text, "No space left on device (os error 28)");
}

TEST(StateRow, UpsertInsertsThenReplaces) {
  TempDir dir;
  const auto path = dir / "pelmacori.db";
  ASSERT_TRUE(init_state_db(path).ok());
  auto db = open_or_fail(path);

  auto empty = read_state_row(db.get());
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(empty.value().has_value());
  // The buffer starts with leftover text to show that a missing row gives an empty result rather
  // than the old contents.
  std::string buffer = "left from before";
  auto none = read_state_text_into(db.get(), buffer);
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(none.value().has_value());

  for (const char* text : {"first", "second"}) {
    auto changed = upsert_state_row(db.get(), text, "17");
    ASSERT_TRUE(changed.ok()) << changed.error();
    // Both the insert and the later replacement report one changed row.
    EXPECT_EQ(changed.value(), 1);
  }
  auto row = read_state_row(db.get());
  ASSERT_TRUE(row.ok());
  EXPECT_EQ(row.value(), std::optional<std::string>("second"));

  sqlite3_stmt* statement = nullptr;
  // After two upserts there is still one row, and its updated_at holds the last time given, "17".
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
  // One text over many pages, and shorter ones after it: the buffer read into is used again.
  const std::string texts[] = {
      "", "not json", std::string("nul\0inside", 10), std::string(300'000, 'x') + "é", "تطبيق • ü", "{\"a\":[1,2]}  "};
  std::string buffer;
  for (const auto& text : texts) {
    ASSERT_TRUE(upsert_state_row(db.get(), text, "1").ok());
    auto row = read_state_row(db.get());
    ASSERT_TRUE(row.ok()) << row.error();
    EXPECT_EQ(row.value(), std::optional<std::string>(text));
    auto read = read_state_text_into(db.get(), buffer);
    ASSERT_TRUE(read.ok()) << read.error();
    ASSERT_TRUE(read.value());
    EXPECT_EQ(read.value()->text, text);
    // The revision is computed from the text just read, so it must equal document_revision of what
    // was stored, empty text included.
    EXPECT_EQ(read.value()->revision, document_revision(text));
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
    // INSERT OR REPLACE on id 1 overwrites the row each time, so after the loop the blob from the
    // last case is what is stored.
    exec(db.get(), sql);
    auto row = read_state_row(db.get());
    ASSERT_FALSE(row.ok()) << sql;
    EXPECT_EQ(row.error(), expected);
  }
  // Read as it is for the LAN server, a blob is refused alike (its UTF-8 is checked later).
  std::string buffer;
  // This reads the blob the loop left behind.
  auto read = read_state_text_into(db.get(), buffer);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "Stored state_json is not text");
}

TEST(StateRow, MissingTableIsSqlitesOwnError) {
  TempDir dir;
  auto db = open_or_fail(dir / "empty.db");
  auto row = read_state_row(db.get());
  ASSERT_FALSE(row.ok());
  // rfind at position 0 checks that the error begins with SQLite's message, whatever follows it.
  EXPECT_EQ(row.error().rfind("no such table: app_state_store", 0), 0u) << row.error();
  auto written = upsert_state_row(db.get(), "x", "1");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().rfind("no such table: app_state_store", 0), 0u) << written.error();
}

TEST(UnixSecondsText, WholeSecondsAndZeroBeforeTheEpoch) {
  using Clock = std::chrono::system_clock;
  // Times before the epoch, including fractions of a second, give "0"; later times drop their
  // milliseconds, so 1735689600 s plus 999 ms prints 1735689600, and 4102444800 does not fit in 32
  // bits.
  const std::pair<Clock::time_point, std::string> cases[] = {
      {Clock::time_point{}, "0"},
      {Clock::time_point{} - 1s, "0"},
      {Clock::time_point{} - 500ms, "0"},
      {Clock::time_point{} - 24h * 365 * 30, "0"},
      {Clock::time_point{} + 1735689600s + 999ms, "1735689600"},
      {Clock::time_point{} + 4102444800s, "4102444800"},
  };
  for (const auto& [when, expected] : cases) EXPECT_EQ(unix_seconds_text_at(when), expected);
  // The current time lies after the epoch, so it never gives "0".
  EXPECT_NE(unix_seconds_text(), "0");
}

}  // namespace
}  // namespace quorix_telu
