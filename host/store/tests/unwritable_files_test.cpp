// The store while the database's files cannot be written: a disk remounted read-only after an
// error, a removed drive, a file made immutable. Every connection of the process shares a
// writable mapping of the log index, so the first read or write that touched it would end the
// process (SIGBUS); each is refused instead, with the read-only error, and the save lands once
// the files can be written again.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/app_state_store.hpp"
#include "store/state_db.hpp"
#include "store/state_files.hpp"
#include "store/tests/immutable_files.hpp"
#include "store/tests/temp_dir.hpp"

namespace quorix_telu {
namespace {

using testing::ImmutableFiles;
using testing::TempDir;

template <class T>
void expect_read_only_refusal(const Result<T>& outcome) {
  ASSERT_FALSE(outcome.ok());
  EXPECT_NE(outcome.error().find("read-only"), std::string::npos) << outcome.error();
  EXPECT_EQ(outcome.failure().kind, ErrorKind::read_only);
}

TEST(UnwritableStateFiles, EveryUseIsRefusedWithoutDyingAndTheSaveLandsOnceWritable) {
  const struct {
    const char* name;
    std::vector<std::string> unwritable;  // beside the database: "" is the folder itself
  } cases[] = {
      {"the log index alone", {"pelmacori.db-shm"}},
      {"the files and their folder", {"pelmacori.db", "pelmacori.db-wal", "pelmacori.db-shm", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (const std::string why = testing::immutable_flag_unsupported(dir.path()); !why.empty()) GTEST_SKIP() << why;
    const auto path = dir / "pelmacori.db";
    ASSERT_TRUE(init_state_db(path).ok());
    auto store = AppStateStore::create();
    ASSERT_TRUE(set_state_db_path(store, path).ok());
    auto first = write_persisted_app_state("{\"n\":1}", store, std::string(kNoDocumentRevision));
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(read_persisted_app_state(store).ok());  // the kept connection has the log index mapped

    std::vector<std::filesystem::path> files;
    for (const auto& name : c.unwritable) files.push_back(name.empty() ? dir.path() : dir / name);
    ImmutableFiles immutable(files);
    ASSERT_TRUE(immutable.made());
    EXPECT_FALSE(check_state_files_writable(path).ok());

    const std::string second = "{\"n\":2}";
    for (int attempt = 0; attempt < 2; ++attempt) {  // the second one finds no connection kept
      expect_read_only_refusal(write_persisted_app_state(second, store, first.value().revision));
      expect_read_only_refusal(read_persisted_app_state(store));
      expect_read_only_refusal(store_document(store, "{\"phone\":1}", first.value().revision, "lan_put"));
    }
    close_state_db(store);  // closing copies no log into the file

    immutable.release();
    auto retried = write_persisted_app_state(second, store, first.value().revision);
    ASSERT_TRUE(retried.ok()) << retried.error();
    EXPECT_TRUE(retried.value().written);
    auto read = read_persisted_app_state(store);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value().text, std::optional<std::string>(second));
    close_state_db(store);
    auto db = open_state_db(path);
    ASSERT_TRUE(db.ok());
    EXPECT_EQ(read_state_row(db.value().get()).value(), std::optional<std::string>(second));
  }
}

// What each file says when it cannot be written; files not made yet (the log and its index
// before the first open) are no reason to refuse.
TEST(UnwritableStateFiles, TheCheckNamesTheFileThatCannotBeWritten) {
  TempDir dir;
  const auto path = dir / "pelmacori.db";
  EXPECT_TRUE(check_state_files_writable(path).ok()) << "nothing made yet";
  ASSERT_TRUE(init_state_db(path).ok());
  EXPECT_TRUE(check_state_files_writable(path).ok());
  if (const std::string why = testing::immutable_flag_unsupported(dir.path()); !why.empty()) GTEST_SKIP() << why;
  for (const char* name : {"pelmacori.db", ""}) {
    const auto file = *name ? dir / name : dir.path();
    ImmutableFiles immutable({file});
    ASSERT_TRUE(immutable.made());
    auto checked = check_state_files_writable(path);
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error(), "The database is read-only: " + file.string() + " cannot be written (immutable)");
    EXPECT_EQ(checked.failure().kind, ErrorKind::read_only);
  }
}

}  // namespace
}  // namespace quorix_telu
