#include "store/app_state_store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "store/state_db.hpp"
#include "store/tests/temp_dir.hpp"

namespace quorix_telu {
namespace {

using testing::TempDir;

struct StoreFixture : ::testing::Test {
  StoreFixture() : store(AppStateStore::create(16)) { notices_seen.emplace(store.changes->subscribe()); }

  void init() {
    ASSERT_TRUE(init_state_db(path).ok());
    ASSERT_TRUE(set_state_db_path(store, path).ok());
  }

  int notices() {
    int count = 0;
    while (notices_seen->try_recv().status == DocumentChangeReceiver::Status::message) ++count;
    return count;
  }

  TempDir dir;
  std::filesystem::path path = dir / "pelmacori.db";
  AppStateStore store;
  std::optional<DocumentChangeReceiver> notices_seen;
};

TEST_F(StoreFixture, ReadBeforeAnyWriteIsNull) {
  init();
  auto read = read_persisted_app_state(store);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_FALSE(read.value().text.has_value());
  EXPECT_EQ(read.value().revision, kNoDocumentRevision);
}

TEST_F(StoreFixture, WriteThenReadReturnsTheTextUnchanged) {
  init();
  for (const std::string text : {"{\"version\":1}", "", "not json at all"}) {
    ASSERT_TRUE(write_persisted_app_state(text, store).ok());
    auto read = read_persisted_app_state(store);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value().text, std::optional<std::string>(text));
  }
}

TEST_F(StoreFixture, CommandsBeforeThePathIsSetOpenNothing) {
  auto read = read_persisted_app_state(store);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "State database is not initialized");
  EXPECT_EQ(read.failure().kind, ErrorKind::cannot_open);
  auto write = write_persisted_app_state("{}", store);
  ASSERT_FALSE(write.ok());
  EXPECT_EQ(write.error(), "State database is not initialized");
  EXPECT_EQ(write.failure().kind, ErrorKind::cannot_open);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_EQ(notices(), 0);
}

TEST_F(StoreFixture, BrokenPathLockFailsEveryStep) {
  store.db_path->break_lock();
  EXPECT_EQ(set_state_db_path(store, path).error(), "Unable to lock state DB path");
  EXPECT_EQ(state_db_path(store).error(), "Unable to lock state DB path");
  EXPECT_EQ(read_persisted_app_state(store).error(), "Unable to lock state DB path");
  EXPECT_EQ(write_persisted_app_state("{}", store).error(), "Unable to lock state DB path");
}

TEST_F(StoreFixture, PathSetThroughOneCopyIsSeenThroughAnother) {
  AppStateStore copy = store;
  ASSERT_TRUE(set_state_db_path(copy, path).ok());
  auto seen = state_db_path(store);
  ASSERT_TRUE(seen.ok());
  EXPECT_EQ(seen.value(), path);
}

TEST_F(StoreFixture, EverySuccessfulWritePutsOneDesktopNoticeOnTheChannel) {
  init();
  ASSERT_TRUE(write_persisted_app_state("{}", store).ok());
  auto got = notices_seen->try_recv();
  ASSERT_EQ(got.status, BroadcastReceiver<std::string>::Status::message);
  const auto json = *got.message;
  EXPECT_EQ(json.rfind("{\"at\":", 0), 0u) << json;
  EXPECT_NE(json.find(",\"source\":\"desktop_save\",\"type\":\"state_changed\"}"), std::string::npos) << json;
  EXPECT_EQ(notices(), 0);
}

TEST_F(StoreFixture, WriteWithoutAnyListenerStillStores) {
  init();
  notices_seen.reset();
  ASSERT_TRUE(write_persisted_app_state("alone", store).ok());
  EXPECT_EQ(read_persisted_app_state(store).value().text, std::optional<std::string>("alone"));
}

TEST_F(StoreFixture, TwoWritesLeaveOneRowWithTheLaterTextAndTime) {
  init();
  const auto before = std::stoull(unix_seconds_text());
  ASSERT_TRUE(write_persisted_app_state("one", store).ok());
  ASSERT_TRUE(write_persisted_app_state("two", store).ok());
  const auto after = std::stoull(unix_seconds_text());

  auto db = open_state_db(path);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db.value().get(), "SELECT count(*), max(state_json), max(updated_at) FROM app_state_store", -1,
                     &statement, nullptr);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement, 0), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)), "two");
  const auto stamp = std::stoull(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)));
  sqlite3_finalize(statement);
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
}

TEST_F(StoreFixture, DeletedFileIsNotRecreatedWithItsTable) {
  init();
  ASSERT_TRUE(write_persisted_app_state("before", store).ok());
  notices();
  std::filesystem::remove(path);

  auto read = read_persisted_app_state(store);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().rfind("no such table: app_state_store", 0), 0u) << read.error();
  EXPECT_EQ(read.failure().kind, ErrorKind::cannot_open);
  auto write = write_persisted_app_state("after", store);
  ASSERT_FALSE(write.ok());
  EXPECT_EQ(write.error().rfind("no such table: app_state_store", 0), 0u) << write.error();
  EXPECT_EQ(write.failure().kind, ErrorKind::cannot_open);
  EXPECT_EQ(notices(), 0);
}

// Holds SQLite's write lock for longer than the busy timeout: the write waits, then fails
// with SQLite's busy message and leaves the stored document as it was.
TEST_F(StoreFixture, WriteLockHeldPastTheBusyTimeoutFailsTheWrite) {
  init();
  ASSERT_TRUE(write_persisted_app_state("earlier", store).ok());
  notices();

  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  const auto started = std::chrono::steady_clock::now();
  auto write = write_persisted_app_state("later", store);
  const auto waited = std::chrono::steady_clock::now() - started;
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);

  ASSERT_FALSE(write.ok());
  EXPECT_EQ(write.error(), "database is locked");
  EXPECT_EQ(write.failure().kind, ErrorKind::busy);
  EXPECT_GE(waited, std::chrono::milliseconds(4900));
  EXPECT_EQ(notices(), 0);
  EXPECT_EQ(read_persisted_app_state(store).value().text, std::optional<std::string>("earlier"));
}

// The commands keep their connection: what they wrote is committed at once for every other
// connection (the LAN server's kept reader among them), with nothing closed in between.
TEST_F(StoreFixture, KeptConnectionWritesAreSeenAtOnceByAnotherConnection) {
  init();
  auto reader = open_state_db(path);
  ASSERT_TRUE(reader.ok()) << reader.error();
  for (const std::string text : {"first", "second, longer than the first"}) {
    ASSERT_TRUE(write_persisted_app_state(text, store).ok());
    EXPECT_EQ(read_state_row(reader.value().get()).value(), std::optional<std::string>(text));
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "pelmacori.db-wal"));  // the log stays while the connection does
}

// The kept connection lives as long as the window, so its page cache would keep the pages of the
// last document read or written (the whole of a small one) all along: the idle commands let them go.
TEST_F(StoreFixture, ReleasedCacheKeepsNoDocumentPages) {
  init();
  const std::string document(3 * 1024 * 1024, 'x');
  const auto cached_bytes = [&] {
    return store.connection->with<int>(path, [](sqlite3* db) -> Result<int> {
      int used = 0;
      int highest = 0;
      sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
      return used;
    });
  };
  // The first page, which every use reads, may stay.
  constexpr int kTwoPages = 2 * 64 * 1024;
  ASSERT_TRUE(write_persisted_app_state(document, store).ok());
  ASSERT_GT(cached_bytes().value(), 4 * kTwoPages);  // what the release is for
  release_state_db_cache(store);
  EXPECT_LT(cached_bytes().value(), kTwoPages);

  ASSERT_EQ(read_persisted_app_state(store).value().text, std::optional<std::string>(document));
  release_state_db_cache(store);
  EXPECT_LT(cached_bytes().value(), kTwoPages);
  EXPECT_EQ(read_persisted_app_state(store).value().text, std::optional<std::string>(document));  // read again
}

// A write that was answered survives the writer's death with its connection still open: the
// commit itself is synced (synchronous = FULL), nothing waits for a close or a checkpoint. The
// last write is a phone's, checked against the revision it read, on the same kept connection.
TEST_F(StoreFixture, AnsweredWriteSurvivesAKillOfTheWriter) {
  init();
  int answered[2];
  ASSERT_EQ(pipe(answered), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto synchronous = store.connection->with<int>(path, [](sqlite3* db) -> Result<int> {
      sqlite3_stmt* statement = nullptr;
      sqlite3_prepare_v2(db, "PRAGMA synchronous", -1, &statement, nullptr);
      const int value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
      sqlite3_finalize(statement);
      return value;
    });
    const bool full = synchronous.ok() && synchronous.value() == 2;
    const bool written = write_persisted_app_state("before the kill", store).ok() && [&] {
      auto phone = store_document(store, "answered", document_revision("before the kill"), "lan_put");
      return phone.ok() && phone.value().written;
    }();
    const char verdict = full && written ? 'y' : 'n';
    (void)!write(answered[1], &verdict, 1);
    pause();
    _exit(0);
  }
  close(answered[1]);
  char verdict = 0;
  ASSERT_EQ(read(answered[0], &verdict, 1), 1);
  close(answered[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(verdict, 'y') << "the writer's connection runs with synchronous = FULL and both writes were answered";

  auto db = open_state_db(path);
  ASSERT_TRUE(db.ok()) << db.error();
  EXPECT_EQ(read_state_row(db.value().get()).value(), std::optional<std::string>("answered"));
}

TEST(DocumentRevision, NamesTheExactText) {
  EXPECT_EQ(document_revision("{}"), document_revision(std::string("{}")));
  EXPECT_NE(document_revision("{}"), document_revision("{} "));
  EXPECT_NE(document_revision(""), kNoDocumentRevision);
  // Kept in web storage across starts: a fixed function of the bytes, not of the process.
  EXPECT_EQ(document_revision(""), "99aa06d3014798d86001c324468d497f");
}

// The desktop writes over what it read and nothing else: a phone's write in between (same
// store call, unconditional) moves the revision, and the desktop's stale write is refused
// without touching the row or announcing anything.
TEST_F(StoreFixture, CheckedWriteIsRefusedOnceAnotherWriterMovedTheRevision) {
  init();
  auto first = write_persisted_app_state("desktop 1", store, std::string(kNoDocumentRevision));
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first.value().written);
  EXPECT_EQ(first.value().revision, document_revision("desktop 1"));
  ASSERT_EQ(read_persisted_app_state(store).value().revision, first.value().revision);

  auto phone = store_document(store, "phone", std::nullopt, kLanPutSource);
  ASSERT_TRUE(phone.ok() && phone.value().written);
  ASSERT_EQ(notices(), 2);

  auto stale = write_persisted_app_state("desktop 2", store, first.value().revision);
  ASSERT_TRUE(stale.ok()) << stale.error();
  EXPECT_FALSE(stale.value().written);
  EXPECT_EQ(stale.value().revision, document_revision("phone"));
  EXPECT_EQ(read_persisted_app_state(store).value().text, std::optional<std::string>("phone"));
  EXPECT_EQ(notices(), 0);

  // Expecting nothing stored while a row exists is stale too; the current revision writes.
  EXPECT_FALSE(write_persisted_app_state("x", store, std::string(kNoDocumentRevision)).value().written);
  EXPECT_TRUE(write_persisted_app_state("desktop 2", store, stale.value().revision).value().written);
  EXPECT_EQ(read_persisted_app_state(store).value().text, std::optional<std::string>("desktop 2"));
}

// Many writers race from one read, through the store's door and on connections of their own
// (as another program's would be): the check and the write are one step, so exactly one wins.
TEST_F(StoreFixture, OfWritersRacingFromOneReadExactlyOneWins) {
  init();
  ASSERT_TRUE(write_persisted_app_state("base", store).ok());
  const std::string base = read_persisted_app_state(store).value().revision;
  std::atomic<int> won = 0, refused = 0, failed = 0;
  std::vector<std::thread> writers;
  const auto write_on_own_connection = [&](const std::string& text) -> Result<DocumentWrite> {
    auto db = open_state_db(path);
    if (!db) return db.failure();
    return write_state_document(db.value().get(), text, unix_seconds_text(), base);
  };
  for (int i = 0; i < 8; ++i) {
    writers.emplace_back([&, i] {
      const std::string text = "writer " + std::to_string(i);
      auto written = i % 2 == 0 ? store_document(store, text, base, kDesktopSaveSource) : write_on_own_connection(text);
      if (!written)
        ++failed;
      else if (written.value().written)
        ++won;
      else
        ++refused;
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(won, 1);
  EXPECT_EQ(refused, 7);
  EXPECT_EQ(failed, 0);
}

// A checked write that meets a lock held past the busy timeout fails like any write, and
// leaves no transaction behind: the next write succeeds once the lock is gone.
TEST_F(StoreFixture, CheckedWriteBehindAHeldLockFailsAndLeavesNothingOpen) {
  init();
  ASSERT_TRUE(write_persisted_app_state("earlier", store).ok());
  const std::string base = read_persisted_app_state(store).value().revision;
  notices();

  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto blocked = write_persisted_app_state("later", store, base);
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), "database is locked");
  EXPECT_EQ(notices(), 0);

  auto retried = write_persisted_app_state("later", store, base);
  ASSERT_TRUE(retried.ok()) << retried.error();
  EXPECT_TRUE(retried.value().written);
  EXPECT_EQ(read_persisted_app_state(store).value().text, std::optional<std::string>("later"));
}

}  // namespace
}  // namespace quorix_telu
