/*
 * Checks file access confined to the application-data folder: the resolver behind asset URLs,
 * byte-range parsing, the choice of content type, folder creation and whole-file writes. A fixture
 * builds a real folder holding a file, plus a file outside it and links pointing out. Each test
 * tries paths written in every way against it, and checks both the answer and what is left on
 * disk.
 */
#include "shell/files/stored_files.hpp"

#include <gtest/gtest.h>

#include "temp_folder.hpp"

namespace quorix_telu {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

class StoredFiles : public ::testing::Test {
 protected:
  // Both folders sit in one temporary folder, so two levels of .. from attachments reach
  // documents; link-out.txt is a file link and out-dir a folder link, each leading outside.
  void SetUp() override {
    write_text(root() / "attachments/fac-1/proof 1.png", "\x89PNG\r\n\x1a\nrest");
    write_text(outside() / "secret.txt", "secret");
    fs::create_symlink(outside() / "secret.txt", root() / "attachments/link-out.txt");
    fs::create_symlink(outside(), root() / "out-dir");
  }
  fs::path root() const { return temp_.path() / "app-data"; }
  fs::path outside() const { return temp_.path() / "documents"; }

  TempDir temp_;
};

TEST_F(StoredFiles, FileProtocolServesOnlyRegularFilesInsideTheFolder) {
  const std::string r = root().string();
  const std::string o = outside().string();
  struct Case {
    std::string escaped_path;
    int status;
  };
  // Paths arrive percent-escaped. Only a file found inside, after unescaping, gets 200, and a
  // missing one 404. Escaped dot segments or slashes, links out, a folder, a NUL byte, a relative
  // path and "app-data-sibling" all get 403; that sibling's name merely starts with the root's.
  const Case cases[] = {
      {r + "/attachments/fac-1/proof%201.png", 200},
      {r + "/attachments/fac-1/missing.png", 404},
      {o + "/secret.txt", 403},
      {r + "/attachments/%2E%2E/%2E%2E/documents/secret.txt", 403},
      {r + "/attachments/fac-1/..%2F..%2F..%2Fdocuments/secret.txt", 403},
      {r + "/attachments%2Ffac-1/proof%201.png", 403},
      {r + "/attachments/link-out.txt", 403},
      {r + "/out-dir/secret.txt", 403},
      {r + "/attachments", 403},
      {r + "/attachments/fac-1/proof%00.png", 403},
      {"attachments/fac-1/proof%201.png", 403},
      {r + "-sibling/x.png", 403},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_stored_file(root(), c.escaped_path).status, c.status) << c.escaped_path;
  }
  // The path returned is the canonical one, with %20 turned back into a space.
  EXPECT_EQ(resolve_stored_file(root(), r + "/attachments/fac-1/proof%201.png").path,
            fs::canonical(root() / "attachments/fac-1/proof 1.png"));
}

TEST_F(StoredFiles, FileUrlRoundTripsThroughTheResolver) {
  const fs::path file = root() / "attachments/fac-1/proof 1.png";
  const std::string url = stored_file_url(file);
  EXPECT_EQ(url.rfind("asset://localhost/", 0), 0u) << url;
  EXPECT_NE(url.find("proof%201.png"), std::string::npos) << url;
  // Stripping the scheme and host leaves the absolute escaped path that the resolver expects.
  EXPECT_EQ(resolve_stored_file(root(), url.substr(std::string("asset://localhost").size())).status, 200);
}

TEST(ByteRanges, HeaderTable) {
  struct Case {
    const char* header;
    std::uint64_t size;
    bool satisfiable;
    bool ranged;
    std::uint64_t first, last;
  };
  // ok() false means unsatisfiable, and an empty optional means the whole file. For example,
  // bytes=-10 on 100 bytes is the last ten, 90 to 99, and an end past the size is clamped to 99.
  // Several ranges, a reversed one, another unit or junk are ignored. A start at or past the size,
  // or any range on an empty file, is refused.
  const Case cases[] = {
      {"", 100, true, false, 0, 0},
      {"bytes=0-9", 100, true, true, 0, 9},
      {"bytes=90-", 100, true, true, 90, 99},
      {"bytes=-10", 100, true, true, 90, 99},
      {"bytes=-500", 100, true, true, 0, 99},
      {"bytes=50-500", 100, true, true, 50, 99},
      {"bytes=100-", 100, false, false, 0, 0},
      {"bytes=0-1,5-6", 100, true, false, 0, 0},
      {"bytes=9-3", 100, true, false, 0, 0},
      {"items=0-9", 100, true, false, 0, 0},
      {"bytes=abc", 100, true, false, 0, 0},
      {"bytes=0-0", 0, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    const auto range = parse_byte_range(c.header, c.size);
    ASSERT_EQ(range.ok(), c.satisfiable) << c.header;
    if (!range.ok()) continue;
    ASSERT_EQ(range.value().has_value(), c.ranged) << c.header;
    if (c.ranged) {
      EXPECT_EQ(range.value()->first, c.first) << c.header;
      EXPECT_EQ(range.value()->last, c.last) << c.header;
    }
  }
}

TEST(StoredFileTypes, ExtensionFirstThenContent) {
  EXPECT_EQ(stored_file_content_type("a/proof.PNG", ""), "image/png");
  // The extension wins in any letter case, even over contrary content; the leading bytes are
  // examined only when there is no extension, and unknown bytes give the generic type.
  EXPECT_EQ(stored_file_content_type("a/proof.jpg", "\x89PNG\r\n\x1a\n"), "image/jpeg");
  EXPECT_EQ(stored_file_content_type("a/proof", "\x89PNG\r\n\x1a\nxx"), "image/png");
  EXPECT_EQ(stored_file_content_type("a/proof", "\xff\xd8\xff\xe0"), "image/jpeg");
  EXPECT_EQ(stored_file_content_type("a/proof", "RIFF1234WEBPVP8 "), "image/webp");
  EXPECT_EQ(stored_file_content_type("a/proof", "hello"), "application/octet-stream");
}

TEST_F(StoredFiles, FolderCreationStaysInside) {
  auto made = make_folder_inside(root(), "attachments/fac-2026-0007");
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_TRUE(fs::is_directory(root() / "attachments/fac-2026-0007"));
  EXPECT_TRUE(make_folder_inside(root(), "a/b/c").ok());
  EXPECT_TRUE(fs::is_directory(root() / "a/b/c"));
  EXPECT_TRUE(make_folder_inside(root(), "").ok()) << "the folder itself";

  // No refusal leaves anything behind, whether it comes from .., an absolute path outside or the
  // folder link, as the two checks after the loop show.
  for (const std::string& bad :
       std::vector<std::string>{"../escape", "a/../../escape", outside().string() + "/x", "out-dir/new"}) {
    EXPECT_FALSE(make_folder_inside(root(), bad).ok()) << bad;
  }
  EXPECT_FALSE(fs::exists(temp_.path() / "escape"));
  EXPECT_FALSE(fs::exists(outside() / "new"));
}

TEST_F(StoredFiles, FileWritesReplaceWholeFilesInsideOnly) {
  ASSERT_TRUE(make_folder_inside(root(), "attachments/fac-3").ok());
  // The explicit length 10 keeps the bytes after the leading NUL, where the string literal alone
  // would stop.
  const std::string bytes("\x00\x01\xff binary", 10);
  auto written = write_file_inside(root(), "attachments/fac-3/proof-1.PNG", bytes);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(read_text(root() / "attachments/fac-3/proof-1.PNG"), bytes);
  // The shorter second write leaves no tail of the first: the whole file is replaced.
  ASSERT_TRUE(write_file_inside(root(), "attachments/fac-3/proof-1.PNG", "short").ok());
  EXPECT_EQ(read_text(root() / "attachments/fac-3/proof-1.PNG"), "short");

  EXPECT_FALSE(write_file_inside(root(), "../documents/secret.txt", "x").ok());
  EXPECT_FALSE(write_file_inside(root(), outside().string() + "/secret.txt", "x").ok());
  EXPECT_FALSE(write_file_inside(root(), "out-dir/secret.txt", "x").ok());
  EXPECT_FALSE(write_file_inside(root(), "no-such-folder/file.txt", "x").ok());
  EXPECT_FALSE(write_file_inside(root(), "attachments", "x").ok()) << "a folder is not a file";
  // Writing over a link replaces the link, never the file it points to.
  EXPECT_TRUE(write_file_inside(root(), "attachments/link-out.txt", "mine").ok());
  EXPECT_EQ(read_text(outside() / "secret.txt"), "secret");
  EXPECT_EQ(read_text(root() / "attachments/link-out.txt"), "mine");
}

// The database, its SQLite companions, the instance's own files and the web view's storage are
// never the page's to replace, however the path is written.
TEST_F(StoredFiles, TheHostsOwnFilesAreNotWritable) {
  // attachments/web is a link into webview, so the refusal must hold for the resolved path and not
  // only for the path as written.
  write_text(root() / "pelmacori.db", "database");
  write_text(root() / "webview/localstorage/app.sqlite3", "storage");
  fs::create_symlink(root() / "webview", root() / "attachments/web");
  const std::vector<std::string> refused_writes{
      "pelmacori.db",
      "./pelmacori.db",
      "attachments/../pelmacori.db",
      "pelmacori.db-journal",
      "pelmacori.db-wal",
      "pelmacori.db-shm",
      "quorix-telu.lock",
      "quorix-telu.sock",
      "webview/x",
      "webview/localstorage/app.sqlite3",
      "attachments/web/x",
  };
  for (const auto& path : refused_writes) EXPECT_FALSE(write_file_inside(root(), path, "page").ok()) << path;
  for (const std::string path : {"webview/new", "attachments/web/new"}) {
    EXPECT_FALSE(make_folder_inside(root(), path).ok()) << path;
  }
  EXPECT_EQ(read_text(root() / "pelmacori.db"), "database");
  EXPECT_EQ(read_text(root() / "webview/localstorage/app.sqlite3"), "storage");
  EXPECT_FALSE(fs::exists(root() / "webview/new"));
  // The lock's name is refused even when no such file exists, and refusing it creates none.
  EXPECT_FALSE(fs::exists(root() / "quorix-telu.lock"));

  // Names that only look alike stay the page's.
  ASSERT_TRUE(make_folder_inside(root(), "attachments/pelmacori.db").ok());
  // Only these names at the folder's top level are reserved: the same name deeper down, or a
  // merely similar name, stays writable.
  for (const std::string path : {"attachments/pelmacori.db/x", "attachments/webview", "pelmacori.txt"}) {
    EXPECT_TRUE(write_file_inside(root(), path, "page").ok()) << path;
  }
}

}  // namespace
}  // namespace quorix_telu
