// The document's text is kept with its hash: a byte of it changed on disk is found wherever the
// text is read, instead of opening as the document, and nothing is written over it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "store/app_state_store.hpp"
#include "store/database_check.hpp"
#include "store/state_db.hpp"
#include "store/tests/temp_dir.hpp"

namespace quorix_telu {
namespace {

using testing::TempDir;

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A document over several 64 KiB pages, one amount far inside it.
std::string document_with_amount(const std::string& amount) {
  std::string text = "{\"version\":1,\"invoices\":[";
  for (int i = 0; i < 4000; ++i) text += "{\"id\":\"inv-" + std::to_string(i) + "\",\"total\":100.00},";
  return text + "{\"id\":\"inv-last\",\"total\":" + amount + "}]}";
}

// The stored row's hash column, as another program reads it.
std::optional<std::string> kept_hash(const std::filesystem::path& path) {
  auto db = open_state_db(path);
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db.value().get(), "SELECT state_hash FROM app_state_store", -1, &raw, nullptr) != SQLITE_OK)
    return std::nullopt;
  StateDbStatement statement(raw);
  if (sqlite3_step(raw) != SQLITE_ROW || sqlite3_column_type(raw, 0) == SQLITE_NULL) return std::nullopt;
  return reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
}

struct StoredFile : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(init_state_db(path).ok());
    ASSERT_TRUE(set_state_db_path(store, path).ok());
  }

  TempDir dir;
  std::filesystem::path path = dir / "pelmacori.db";
  AppStateStore store = AppStateStore::create();
};

TEST_F(StoredFile, AByteChangedInsideTheTextIsADamagedFileAndIsLeftAsItIs) {
  const std::string saved = document_with_amount("4321.00");
  auto written = write_persisted_app_state(saved, store, std::string(kNoDocumentRevision));
  ASSERT_TRUE(written.ok()) << written.error();
  close_state_db(store);  // the log copied into the file: the file alone holds the text

  // One digit of the amount, in one of the overflow pages after the row's own (the schema's page
  // and the table's come first): still UTF-8, still JSON, one character from what was saved.
  std::string bytes = file_bytes(path);
  const std::size_t at = bytes.find("\"inv-last\",\"total\":4321.00");
  ASSERT_NE(at, std::string::npos);
  ASSERT_GE(at, 2u * kStatePageSize) << "inside an overflow page";
  bytes[at + 20] = '9';
  write_bytes(path, bytes);

  const std::string damaged = "database disk image is malformed";
  auto started = check_state_db_readable(path);  // the start-up's check, which shows the dialog
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), damaged);
  EXPECT_EQ(started.failure().kind, ErrorKind::damaged);
  auto read = read_persisted_app_state(store);  // the window's read
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), damaged);
  EXPECT_EQ(read.failure().kind, ErrorKind::damaged);
  auto write = write_persisted_app_state(document_with_amount("1.00"), store, written.value().revision);
  ASSERT_FALSE(write.ok()) << "a write from the revision saved reads the text first";
  EXPECT_EQ(write.error(), damaged);
  EXPECT_EQ(write.failure().kind, ErrorKind::damaged);
  auto phone = store_document(store, "{}", written.value().revision, "lan_put");
  ASSERT_FALSE(phone.ok());
  EXPECT_EQ(phone.error(), damaged);
  EXPECT_EQ(phone.failure().kind, ErrorKind::damaged);
  close_state_db(store);
  {
    auto db = open_state_db(path);  // the LAN server's reads
    ASSERT_TRUE(db.ok());
    EXPECT_EQ(read_state_row(db.value().get()).failure().kind, ErrorKind::damaged);
    std::string buffer;
    auto kept = read_state_text_into(db.value().get(), buffer);
    EXPECT_EQ(kept.error(), damaged);
    EXPECT_EQ(kept.failure().kind, ErrorKind::damaged);
  }
  EXPECT_EQ(file_bytes(path), bytes) << "the damaged file stays as it was";
}

// A file an older build wrote has no hash: it opens as before, and gains the hash at the next
// save. A row some other writer replaces with its own time, without a hash, is read as it is.
TEST_F(StoredFile, ATextWithoutItsHashOpensAsBefore) {
  std::filesystem::remove(path);
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    const StateDbConnection db(raw);
    ASSERT_EQ(sqlite3_exec(raw, std::string(kCreateStateTableSql).c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(raw, "INSERT INTO app_state_store VALUES (1, '{\"older\":1}', '5')", nullptr, nullptr, nullptr),
        SQLITE_OK);
  }
  EXPECT_TRUE(check_state_db_readable(path).ok());
  ASSERT_TRUE(init_state_db(path).ok());
  auto read = read_persisted_app_state(store);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value().text, std::optional<std::string>("{\"older\":1}"));
  EXPECT_EQ(kept_hash(path), std::nullopt);

  auto written = write_persisted_app_state("{\"newer\":1}", store, read.value().revision);
  ASSERT_TRUE(written.ok()) << written.error();
  const auto hash = kept_hash(path);
  ASSERT_TRUE(hash);
  EXPECT_EQ(hash->substr(0, hash->find(' ')), document_revision("{\"newer\":1}"));

  // An older build's write: its own statement, its own time, the hash left as it was.
  {
    auto db = open_state_db(path);
    sqlite3_stmt* raw = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.value().get(), kUpsertStateRowSql.data(), -1, &raw, nullptr), SQLITE_OK);
    StateDbStatement upsert(raw);
    sqlite3_bind_text(raw, 1, "{\"older\":2}", -1, SQLITE_STATIC);
    sqlite3_bind_text(raw, 2, "6", -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(raw), SQLITE_DONE);
  }
  EXPECT_TRUE(check_state_db_readable(path).ok());
  read = read_persisted_app_state(store);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value().text, std::optional<std::string>("{\"older\":2}"));
  EXPECT_EQ(read.value().revision, document_revision("{\"older\":2}"));
}

}  // namespace
}  // namespace quorix_telu
