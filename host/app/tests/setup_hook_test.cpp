/*
 * Tests start-up. resolve_app_data_dir picks the data folder from XDG_DATA_HOME or HOME.
 * setup_hook creates or repairs that folder with owner-only permissions, opens pelmacori.db,
 * stores its path in the shared HostStates and has the window follow the store's change channel.
 * On failure the hook reports the SetupStep that failed, stores no path and leaves a damaged
 * database file byte for byte as it was. prepare_store can do the folder and database work on
 * another thread and hand its result to the hook, which goes on from there.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <regex>

#include "app/host.hpp"
#include "app/tests/fake_app.hpp"
#include "store/state_db.hpp"
#include "store/tests/temp_dir.hpp"

namespace quorix_telu {
namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  // Remembers whether the variable existed, so the destructor can unset it again instead of
  // leaving it set; a null value unsets it for the scope.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Kept as the pointer given, so the name must outlive the object; each use here passes a string
  // literal.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ResolveAppDataDir, XdgDataHomeThenHome) {
  const struct {
    const char* xdg;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/data/xdg", "/home/u", "/data/xdg/com.pelmacori.desktop"},
      {nullptr, "/home/u", "/home/u/.local/share/com.pelmacori.desktop"},
      {"", "/home/u", "/home/u/.local/share/com.pelmacori.desktop"},
      {"relative/dir", "/home/u", "/home/u/.local/share/com.pelmacori.desktop"},
  };
  // An XDG_DATA_HOME that is unset, empty or relative is ignored and HOME/.local/share is used, as
  // the last three cases show.
  for (const auto& c : cases) {
    // Both guards are destroyed at the end of each iteration, so every case starts from the test's
    // original environment.
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    auto dir = resolve_app_data_dir();
    ASSERT_TRUE(dir.ok()) << dir.error();
    EXPECT_EQ(dir.value(), std::filesystem::path(c.expected));
  }
}

// Each test gets a fresh temporary folder, fresh shared states and a FakeApp that records the
// events the hook's subscription sends.
struct SetupHook : ::testing::Test {
  testing::TempDir dir;
  HostStates states = create_host_states();
  std::shared_ptr<testing::FakeApp> app = std::make_shared<testing::FakeApp>();
};

TEST_F(SetupHook, FirstStartCreatesAPrivateFolderTheDatabaseAndItsTable) {
  const auto app_dir = dir / "share/com.pelmacori.desktop";
  // Copied before the hook runs; because the copy shares the same handles, it still sees the path
  // the hook stores afterwards.
  HostStates commands_copy = states;
  auto done = setup_hook(app_dir, app, states);
  ASSERT_TRUE(done.ok()) << done.error();

  struct stat info {};
  ASSERT_EQ(stat(app_dir.c_str(), &info), 0);
  // Only the permission bits are compared: 0700 means the owner may read, write and search, and
  // group and others get nothing.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::filesystem::exists(app_dir / "pelmacori.db"));

  // The commands' copy sees what the hook stored, and the first read finds no document.
  auto path = state_db_path(commands_copy.store);
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(path.value(), app_dir / "pelmacori.db");
  EXPECT_EQ(state_db_path(commands_copy.lan.store).value(), app_dir / "pelmacori.db");
  // The body is the document text, a newline, then metadata; with nothing stored the text is
  // empty, the revision empty and stored false.
  EXPECT_EQ(command_dispatcher("read_persisted_app_state", nlohmann::json::object(), commands_copy, app).body,
            "\n{\"revision\":\"\",\"stored\":false}");
  EXPECT_FALSE(get_lan_server_status(commands_copy.lan).value().enabled);
}

// The window follows the store's channel: it hears of a phone's write, sent from the writer's
// thread, and never of its own save.
TEST_F(SetupHook, TheWindowHearsOfEveryWriteButItsOwn) {
  ASSERT_TRUE(setup_hook(dir / "app", app, states).ok());
  ASSERT_TRUE(
      command_dispatcher("write_persisted_app_state", nlohmann::json::parse(R"({"appStateJson":"mine"})"), states, app)
          .ok);
  // The window's own save, made through the command, sends it no event.
  EXPECT_TRUE(app->events.empty());

  for (const char* text : {"phone 1", "phone 2"}) {
    // Each write goes through the LAN side's copy of the store, tagged lan_put, with no expected
    // revision.
    auto written = store_document(states.lan.store, text, std::nullopt, "lan_put");
    ASSERT_TRUE(written && written.value().written);
  }
  ASSERT_EQ(app->events.size(), 2u);
  for (const auto& [event, payload] : app->events) {
    EXPECT_EQ(event, "desktop-app-state-changed");
    // The payload must be exact JSON with source first and an "at" with no leading zero, so zero
    // is rejected.
    EXPECT_TRUE(std::regex_match(payload, std::regex(R"(\{"source":"lan_put","at":[1-9][0-9]*\})"))) << payload;
  }
}

TEST_F(SetupHook, ExistingFolderKeepsItsDocument) {
  const auto app_dir = dir / "app";
  ASSERT_TRUE(setup_hook(app_dir, app, states).ok());
  ASSERT_TRUE(
      command_dispatcher("write_persisted_app_state", nlohmann::json::parse(R"({"appStateJson":"kept"})"), states, app)
          .ok);

  // New states on the same folder act as a second start; the document written before must still be
  // read back.
  HostStates next_start = create_host_states();
  ASSERT_TRUE(setup_hook(app_dir, app, next_start).ok());
  auto read = command_dispatcher("read_persisted_app_state", nlohmann::json::object(), next_start, app);
  EXPECT_TRUE(read.body.starts_with("kept\n")) << read.body;
}

TEST_F(SetupHook, AnExistingFolderOpenToOthersIsMadePrivate) {
  // Each mode grants some access to group or others, and the hook must narrow every one back to
  // 0700.
  for (const mode_t wider : {0755, 0777, 0710, 0701}) {
    const auto app_dir = dir / ("app-" + std::to_string(wider));
    ASSERT_EQ(mkdir(app_dir.c_str(), wider), 0);
    ASSERT_EQ(chmod(app_dir.c_str(), wider), 0);  // past the umask
    HostStates fresh = create_host_states();
    ASSERT_TRUE(setup_hook(app_dir, app, fresh).ok());
    struct stat info {};
    ASSERT_EQ(stat(app_dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << std::oct << wider;
  }
}

TEST_F(SetupHook, FolderThatCannotBeCreatedFailsBeforeAnyPathIsStored) {
  // A regular file where a folder is needed makes creating the folder fail with the system's "Not
  // a directory" error, which the hook passes on.
  std::ofstream(dir / "blocker") << "a file where a folder should be";
  auto done = setup_hook(dir / "blocker/app", app, states);
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "Not a directory (os error 20)");
  // The path was never stored, so reading it gives the not-initialized text.
  EXPECT_EQ(state_db_path(states.store).error(), "State database is not initialized");
  EXPECT_EQ(states.store.changes->receiver_count(), 0u);  // the window follows nothing yet
}

// Reads the whole file as raw bytes so that files can be compared exactly.
std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The window tells the user about a database it cannot open or read whole, naming SQLite's
// reason; the file must come out of the attempt as it went in, never taken for an empty store.
TEST_F(SetupHook, ADamagedDatabaseFailsAtItsOwnStepAndIsLeftAsItWas) {
  const auto app_dir = dir / "app";
  ASSERT_TRUE(setup_hook(app_dir, app, states).ok());
  // A 200000-byte document needs more than three 65536-byte pages, which the size check below
  // relies on.
  ASSERT_TRUE(command_dispatcher("write_persisted_app_state",
                                 nlohmann::json{{"appStateJson", std::string(200000, 'x')}}, states, app)
                  .ok);
  close_state_db(states.store);  // the kept connection copies its log into the file
  const std::string sound = file_bytes(app_dir / "pelmacori.db");
  // The document spans several pages; the third one continues it.
  std::string broken_chain = sound;
  // The checks on file size below fail if the database does not use pages of this size.
  const std::size_t page_size = 65536;
  ASSERT_GT(sound.size(), 3 * page_size);
  // Four 0xFF bytes overwrite the start of the third page while the header stays valid, so only
  // reading the document can find the damage.
  broken_chain.replace(2 * page_size, 4, "\xff\xff\xff\xff");
  // A day-one file: two pages, the schema and the table with its short document.
  const auto day_one_dir = dir / "day-one";
  HostStates day_one = create_host_states();
  ASSERT_TRUE(setup_hook(day_one_dir, app, day_one).ok());
  ASSERT_TRUE(command_dispatcher("write_persisted_app_state",
                                 nlohmann::json{{"appStateJson", "{\"business\":\"" + std::string(3000, 'b') + "\"}"}},
                                 day_one, app)
                  .ok);
  close_state_db(day_one.store);
  const std::string day_one_file = file_bytes(day_one_dir / "pelmacori.db");
  // A file of exactly two pages means the 3000-byte document fits on one page.
  ASSERT_EQ(day_one_file.size(), 2 * page_size);
  // The row gone, its pages left: SQLite finds nothing wrong, yet the file held a document.
  const auto emptied_path = dir / "emptied.db";
  std::ofstream(emptied_path, std::ios::binary) << sound;
  sqlite3* emptied = nullptr;
  ASSERT_EQ(sqlite3_open(emptied_path.c_str(), &emptied), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(emptied, "DELETE FROM app_state_store", nullptr, nullptr, nullptr), SQLITE_OK);
  // The last case expects the hook to reject this file as malformed even though SQLite itself
  // reported no error.
  sqlite3_close(emptied);
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"damaged header", "not a database!!" + sound.substr(16), "file is not a database"},
      {"cut tail", sound.substr(0, sound.size() - page_size), "database disk image is malformed"},
      {"damaged document pages", broken_chain, "database disk image is malformed"},
      {"day-one file cut inside its last page", day_one_file.substr(0, 70000), "database disk image is malformed"},
      {"day-one file cut a byte short", day_one_file.substr(0, day_one_file.size() - 1),
       "database disk image is malformed"},
      {"row gone from a file that held one", file_bytes(emptied_path), "database disk image is malformed"},
  };
  for (const auto& c : cases) {
    // Each case overwrites the database and starts from fresh states, so nothing from an earlier
    // case carries over.
    std::ofstream(app_dir / "pelmacori.db", std::ios::binary | std::ios::trunc) << c.bytes;
    HostStates fresh = create_host_states();
    // Preset to a different step, so matching database proves the hook wrote it.
    SetupStep failed_step = SetupStep::folder;
    auto done = setup_hook(app_dir, app, fresh, &failed_step);
    ASSERT_FALSE(done.ok()) << c.what;
    EXPECT_EQ(failed_step, SetupStep::database) << c.what;
    EXPECT_EQ(done.error(), c.reason) << c.what;
    // The hook must not change the file or leave a rollback journal or write-ahead log beside it.
    EXPECT_EQ(file_bytes(app_dir / "pelmacori.db"), c.bytes) << c.what;
    EXPECT_FALSE(std::filesystem::exists(app_dir / "pelmacori.db-journal")) << c.what;
    EXPECT_FALSE(std::filesystem::exists(app_dir / "pelmacori.db-wal")) << c.what;
  }
}

// Start-up prepares the folder and the database on a thread of its own while the window is built;
// the hook then goes on from there, or fails as the step that failed.
TEST_F(SetupHook, StepsPreparedOnAnotherThreadAreTakenOverAsTheyEnded) {
  // The blocker file makes folder creation fail and 64 KiB of 'x' is not a database, giving one
  // case for each step that can fail.
  std::ofstream(dir / "blocker") << "a file where a folder should be";
  std::filesystem::create_directories(dir / "damaged");
  std::ofstream(dir / "damaged/pelmacori.db", std::ios::binary) << std::string(65536, 'x');
  const struct {
    std::filesystem::path app_dir;
    std::optional<SetupStep> failed_step;  // none: the setup succeeds
    const char* reason;
  } cases[] = {
      {dir / "fresh", std::nullopt, ""},
      {dir / "blocker/app", SetupStep::folder, "Not a directory (os error 20)"},
      {dir / "damaged", SetupStep::database, "file is not a database"},
  };
  for (const auto& c : cases) {
    HostStates fresh = create_host_states();
    // prepare_store runs on another thread and its result is moved into the hook.
    PreparedStore prepared = std::async(std::launch::async, prepare_store, c.app_dir).get();
    // Preset to a step no case expects, so a match proves the hook set it.
    SetupStep failed_step = SetupStep::reminder_thread;
    auto done = setup_hook(c.app_dir, app, fresh, &failed_step, std::move(prepared));
    if (!c.failed_step) {
      ASSERT_TRUE(done.ok()) << c.app_dir << ": " << done.error();
      EXPECT_EQ(state_db_path(fresh.store).value(), c.app_dir / "pelmacori.db");
      continue;
    }
    ASSERT_FALSE(done.ok()) << c.app_dir;
    EXPECT_EQ(failed_step, *c.failed_step) << c.app_dir;
    EXPECT_EQ(done.error(), c.reason) << c.app_dir;
    // After any failed step no path has been stored.
    EXPECT_EQ(state_db_path(fresh.store).error(), "State database is not initialized") << c.app_dir;
  }
}

TEST_F(SetupHook, BrokenLocksFailWithTheirOwnTexts) {
  // Breaking the db_path lock must give that lock's own text rather than a folder or database
  // error.
  const std::pair<std::function<void(HostStates&)>, std::string> cases[] = {
      {[](HostStates& s) { s.store.db_path->break_lock(); }, "Unable to lock state DB path"},
  };
  for (const auto& [breaker, text] : cases) {
    HostStates fresh = create_host_states();
    breaker(fresh);
    auto done = setup_hook(dir / "app", app, fresh);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error(), text);
  }
}

}  // namespace
}  // namespace quorix_telu
