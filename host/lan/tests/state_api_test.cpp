// GET and PUT /api/lan/state through the real server on 127.0.0.1.

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

#include "lan/json/json_writer.hpp"
#include "lan/tests/data_api_fixture.hpp"
#include "store/tests/immutable_files.hpp"

namespace quorix_telu::testing {
namespace {

const std::string kSaved = R"({"ok":true,"saved":true})";
const std::string kParsePrefix = "Failed to parse the request body as JSON: ";

std::string nested_arrays(int levels) {
  // An object holding arrays: `levels` containers in all.
  return "{\"a\":" + std::string(static_cast<std::size_t>(levels - 1), '[') +
         std::string(static_cast<std::size_t>(levels - 1), ']') + "}";
}

// Every notice a subscriber taken now will see.
struct NoticeLog {
  explicit NoticeLog(const LanServerState& state) : receiver(state.store.changes->subscribe()) {}
  std::vector<std::string> drain() {
    std::vector<std::string> out;
    for (;;) {
      auto got = receiver.try_recv();
      if (got.status != LanEventReceiver::Status::message) return out;
      out.push_back(*got.message);
    }
  }
  LanEventReceiver receiver;
};

TEST(LanStatePut, StoresCompactSortedTextAndAnswersItOnGet) {
  struct Case {
    const char* body;
    const char* stored;
  };
  const Case cases[] = {
      {R"({"b":1,"a":2,"a2":3})", R"({"a":2,"a2":3,"b":1})"},
      {R"({"x":1,"x":"last"})", R"({"x":"last"})"},
      {R"({ "p" : 1.50, "e": 1e2, "big": 18446744073709551615, "neg": -5, "f": -0.25 })",
       R"({"big":18446744073709551615,"e":100.0,"f":-0.25,"neg":-5,"p":1.5})"},
      {R"({"a":1}{"b":2})", R"({"a":1})"},
      {R"({"a":1} trailing text)", R"({"a":1})"},
      {"{}", "{}"},
      {R"({"z":{"b":[{"d":1,"c":"\u00e9/\n"}],"a":null,"Z":true}})",
       "{\"z\":{\"Z\":true,\"a\":null,\"b\":[{\"c\":\"\xC3\xA9/\\n\",\"d\":1}]}}"},
  };
  DataServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto put = server.put_state(c.body);
    EXPECT_EQ(put.status, 200);
    EXPECT_EQ(put.header("content-type"), "application/json");
    EXPECT_EQ(put.body, kSaved);
    EXPECT_EQ(server.stored_text(), c.stored);
    auto get = server.get("/api/lan/state");
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.header("content-type"), "application/json");
    EXPECT_EQ(get.header("cache-control"), "no-store");
    EXPECT_EQ(get.body, c.stored);
  }
}

std::string tag_of(const std::string& stored) { return "\"" + document_revision(stored) + "\""; }

// The GET names the stored row's revision; a client that names it back gets 304 and no body.
TEST(LanStateRevision, GetNamesTheStoredRevisionAndAnswers304WhenItIsKnown) {
  DataServer server;
  auto nothing = server.get("/api/lan/state");
  EXPECT_EQ(nothing.status, 200);
  EXPECT_EQ(nothing.header("etag"), "\"none\"");

  const std::string stored = R"( {"b": 1, "a": 2} )";  // the tag names the stored text, not the sorted one
  server.desktop_write(stored);
  const std::string tag = tag_of(stored);
  const struct {
    const char* name;
    std::string if_none_match;
    int status;
  } cases[] = {
      {"its tag", tag, 304},
      {"its tag, weak", "W/" + tag, 304},
      {"among others", "\"none\", " + tag_of("older") + "," + tag, 304},
      {"an older one", tag_of("older"), 200},
      {"no document", "\"none\"", 200},
      {"unquoted", document_revision(stored), 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = server.get("/api/lan/state", true, {{"If-None-Match", c.if_none_match}});
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.header("etag"), tag);
    EXPECT_EQ(reply.header("cache-control"), "no-store");
    EXPECT_EQ(reply.body, c.status == 200 ? R"({"a":2,"b":1})" : "");
    if (c.status == 304) {
      EXPECT_FALSE(reply.header("content-type"));
      EXPECT_FALSE(reply.header("content-length"));
    }
  }
  EXPECT_EQ(server.get("/api/lan/state", false, {{"If-None-Match", tag}}).status, 401);

  // A 304 ends at its head: the next answer on the connection follows it intact.
  const std::string bearer = "Authorization: Bearer " + kTestToken + "\r\n";
  Connection conn(server.port);
  ASSERT_TRUE(conn.send(get_request("/api/lan/state", bearer + "If-None-Match: " + tag + "\r\n") +
                        get_request("/api/lan/state", bearer)));
  const auto unchanged = conn.read_reply();
  const auto whole = conn.read_reply();
  ASSERT_TRUE(unchanged && whole);
  EXPECT_EQ(unchanged->status, 304);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, R"({"a":2,"b":1})");
}

// Two writers read the same revision; the first one's write moves it, so the second one's,
// made from what it read before, is refused and writes nothing.
TEST(LanStateRevision, AStaleWriterGets409AndNothingIsWritten) {
  DataServer server;
  server.desktop_write(R"({"from":"desktop"})");
  const auto read = server.get("/api/lan/state").header("etag").value_or("");
  NoticeLog notices(server.state);

  auto first = server.put_state_naming(R"({"by":"first"})", read);
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, kSaved);
  EXPECT_EQ(first.header("etag"), tag_of(R"({"by":"first"})"));

  auto second = server.put_state_naming(R"({"by":"second"})", read);
  EXPECT_EQ(second.status, 409);
  EXPECT_EQ(second.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(second.body, "The document changed since it was read");
  EXPECT_FALSE(second.header("etag"));
  EXPECT_EQ(server.stored_text(), R"({"by":"first"})");
  EXPECT_EQ(notices.drain().size(), 1u);
  EXPECT_EQ(server.desktop->events().size(), 1u);

  // The first writer chains its next write on the tag its write answered.
  auto chained = server.put_state_naming(R"({"by":"first","n":2})", first.header("etag"));
  EXPECT_EQ(chained.status, 200);
  EXPECT_EQ(server.stored_text(), R"({"by":"first","n":2})");

  // What names no stored revision never matches: nothing is written.
  const std::string stored = R"({"by":"first","n":2})";
  const std::string never_matching[] = {
      "\"none\"", "*", "W/" + tag_of(stored), document_revision(stored), tag_of(stored) + ", " + tag_of(stored),
      "\"\""};
  for (const std::string& if_match : never_matching) {
    SCOPED_TRACE(if_match);
    EXPECT_EQ(server.put_state_naming(R"({"by":"other"})", if_match).status, 409);
    EXPECT_EQ(server.stored_text(), stored);
  }
  EXPECT_EQ(notices.drain().size(), 1u);
}

TEST(LanStateRevision, NoDocumentIsWrittenOverOnlyWhileNoneIsStored) {
  DataServer server;
  auto first = server.put_state_naming(R"({"n":1})", "\"none\"");
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.header("etag"), tag_of(R"({"n":1})"));
  EXPECT_EQ(server.put_state_naming(R"({"n":2})", "\"none\"").status, 409);
  EXPECT_EQ(server.stored_text(), R"({"n":1})");
}

// A page from before revisions sends no If-Match: its write is taken only while what is
// stored is what its token was last served (its last read, 200 or 304, or its own last write).
TEST(LanStateRevision, AWriteWithoutRevisionIsCheckedAgainstWhatItsTokenLastSaw) {
  DataServer server;
  server.desktop_write(R"({"v":0})");
  const std::optional<std::string> none;
  EXPECT_EQ(server.put_state_naming(R"({"v":"unread"})", none).status, 409);  // never served anything

  EXPECT_EQ(server.get("/api/lan/state").status, 200);
  EXPECT_EQ(server.put_state_naming(R"({"v":1})", none).status, 200);
  EXPECT_EQ(server.put_state_naming(R"({"v":2})", none).status, 200);  // after its own write

  server.desktop_write(R"({"v":"desktop"})");
  EXPECT_EQ(server.put_state_naming(R"({"v":"stale"})", none).status, 409);
  EXPECT_EQ(server.stored_text(), R"({"v":"desktop"})");

  const auto tag = server.stored_tag();
  EXPECT_EQ(server.get("/api/lan/state", true, {{"If-None-Match", tag}}).status, 304);
  EXPECT_EQ(server.put_state_naming(R"({"v":3})", none).status, 200);
  EXPECT_EQ(server.stored_text(), R"({"v":3})");

  // A stale write that named a revision leaves what the token saw as it was.
  EXPECT_EQ(server.put_state_naming(R"({"v":"old"})", tag).status, 409);
  EXPECT_EQ(server.put_state_naming(R"({"v":4})", none).status, 200);

  // A new pairing's token has been served nothing yet.
  const std::string token = std::string(40, 'N');
  (**server.state.auth->lock()).token = token;
  RequestSpec put{"PUT",
                  "/api/lan/state",
                  {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token}},
                  R"({"v":"new token"})"};
  EXPECT_EQ(http_request(server.port, put).status, 409);
  RequestSpec get{"GET", "/api/lan/state", {{"Authorization", "Bearer " + token}}, std::nullopt};
  EXPECT_EQ(http_request(server.port, get).status, 200);
  EXPECT_EQ(http_request(server.port, put).status, 200);
  EXPECT_EQ(server.stored_text(), R"({"v":"new token"})");
}

TEST(LanStateGet, AnswersWhatTheDesktopStoredInSortedForm) {
  DataServer server;
  auto empty = server.get("/api/lan/state");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body, "{}");

  struct Case {
    const char* stored;
    int status;
    const char* body;
  };
  const Case cases[] = {
      {R"( {"b": 1.50, "a": [3, {"z": 1, "y": 2e0}]} )", 200, R"({"a":[3,{"y":2.0,"z":1}],"b":1.5})"},
      {"[2, 1]", 200, "[2,1]"},
      {"42", 200, "42"},
      {"not json", 500, ""},
      {R"({"a":1} {"b":2})", 500, ""},
      {"", 500, ""},
      // The same text twice in a row, then another one: the kept text must follow the row.
      {R"({"k":"one"})", 200, R"({"k":"one"})"},
      {R"({"k":"one"})", 200, R"({"k":"one"})"},
      {R"({"k":"two"})", 200, R"({"k":"two"})"},
      {"{\"k\":\"one\"}", 200, R"({"k":"one"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    server.desktop_write(c.stored);
    auto get = server.get("/api/lan/state");
    EXPECT_EQ(get.status, c.status);
    EXPECT_EQ(get.body, c.body);
    if (c.status != 200) {
      EXPECT_FALSE(get.header("content-type").has_value());
    }
  }
}

// A document some hundreds of KiB large, with its members in the desktop's order and spacing.
std::string large_desktop_document() {
  std::string text = "{ \"version\": 1, \"invoices\": [";
  for (int i = 0; i < 3000; ++i) {
    if (i) text += ", ";
    text += R"({"total": 1250.50, "id": "inv-)" + std::to_string(i) + R"(", "note": "ligne \")" + std::to_string(i) +
            R"(\"\nsuite é"})";
  }
  return text + "] }";
}

// A large reply goes out whole from its file, answer after answer on one connection, beside
// 304s and smaller replies; a body already compact and sorted is stored exactly as it came.
TEST(LanStateGet, ALargeDocumentGoesOutWholeOnEveryRequest) {
  DataServer server;
  const std::string desktop = large_desktop_document();
  const std::string sorted = write_json(nlohmann::json::parse(desktop));
  ASSERT_GT(sorted.size(), 128u * 1024);
  server.desktop_write(desktop);

  Connection conn(server.port);
  const std::string auth = "Authorization: Bearer " + kTestToken + "\r\n";
  std::string tag;
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(conn.send(get_request("/api/lan/state", auth)));
    auto reply = conn.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->header("content-length"), std::to_string(sorted.size()));
    EXPECT_EQ(reply->header("cache-control"), "no-store");
    EXPECT_EQ(reply->body, sorted);
    tag = reply->header("etag").value_or("");
  }
  ASSERT_TRUE(conn.send(get_request("/api/lan/state", auth + "If-None-Match: " + tag + "\r\n")));
  auto same = conn.read_reply();
  ASSERT_TRUE(same);
  EXPECT_EQ(same->status, 304);
  EXPECT_EQ(same->body, "");
  ASSERT_TRUE(conn.send(get_request("/api/lan/health")));
  auto health = conn.read_reply();
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);

  // The phone's save of the same document with one change, sorted as it sends it.
  std::string edited = sorted;
  edited.replace(edited.find("inv-7\""), 6, "inv-7b\"");
  auto put = server.put_state(edited + "\n trailing");
  EXPECT_EQ(put.status, 200);
  EXPECT_EQ(server.stored_text(), edited);
  ASSERT_TRUE(conn.send(get_request("/api/lan/state", auth + "Connection: close\r\n")));
  auto after = conn.read_reply();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
  EXPECT_EQ(after->header("etag"), "\"" + document_revision(edited) + "\"");
  EXPECT_EQ(after->body, edited);
  EXPECT_TRUE(conn.wait_closed());
}

// Clients that leave in the middle of a large reply (the server then writes to a closed
// connection) cost the server nothing: it goes on answering the others.
TEST(LanStateGet, ClientsLeavingMidReplyLeaveTheServerServing) {
  DataServer server;
  server.desktop_write(large_desktop_document());
  const std::string request = get_request("/api/lan/state", "Authorization: Bearer " + kTestToken + "\r\n");
  for (int i = 0; i < 20; ++i) {
    Connection leaving(server.port);
    ASSERT_TRUE(leaving.send(request));
    leaving.read_some(std::chrono::milliseconds(100));
    leaving.close();
  }
  auto get = server.get("/api/lan/state");
  EXPECT_EQ(get.status, 200);
  EXPECT_EQ(get.body, write_json(nlohmann::json::parse(large_desktop_document())));
}

// Another program writes the database (SQLite's own shell, in a process of its own).
void run_sqlite_shell(const std::filesystem::path& db, const std::string& sql) {
  const std::string command = "sqlite3 '" + db.string() + "' \"" + sql + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(LanStateGet, AChangeByAnotherProgramShowsInTheNextGet) {
  DataServer server;
  server.desktop_write(R"({"v":1})");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(server.get("/api/lan/state").body, R"({"v":1})");

  struct Step {
    const char* sql;
    const char* body;
  };
  // Another writer sets the row's time with its text, as every writer does (a text changed
  // without it is what a damaged file shows: see LanStateGet.ADamagedTextIs500).
  const Step steps[] = {
      {"UPDATE app_state_store SET state_json = '{\\\"v\\\":2}', updated_at = '2' WHERE id = 1", R"({"v":2})"},
      {"UPDATE app_state_store SET state_json = '{\\\"v\\\":3}', updated_at = '3' WHERE id = 1",
       R"({"v":3})"},                                                                          // same size
      {"UPDATE app_state_store SET state_json = X'7B7D', updated_at = '4' WHERE id = 1", ""},  // a blob: 500
      {"DELETE FROM app_state_store", "{}"},
      {"INSERT INTO app_state_store (id, state_json, updated_at) VALUES (1, '{\\\"v\\\":5,\\\"b\\\":[]}', '0')",
       R"({"b":[],"v":5})"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.sql);
    run_sqlite_shell(server.db_path, step.sql);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(server.get("/api/lan/state").body, step.body);
  }

  // The file itself replaced by another one, then gone: the reader follows the path.
  std::filesystem::remove(server.db_path);
  run_sqlite_shell(server.db_path,
                   "CREATE TABLE app_state_store (id INTEGER PRIMARY KEY CHECK (id = 1), "
                   "state_json TEXT NOT NULL, updated_at TEXT NOT NULL); "
                   "INSERT INTO app_state_store VALUES (1, '[6]', '0')");
  EXPECT_EQ(server.get("/api/lan/state").body, "[6]");
  std::filesystem::remove(server.db_path);
  EXPECT_EQ(server.get("/api/lan/state").status, 500);  // a new empty file has no table
}

// Readers that come at once share one look at the store: while others keep reading, a read made
// after a write is answered still sees that write, every time.
TEST(LanStateGet, AReadAfterAWriteSeesItWhileOthersKeepReading) {
  DataServer server;
  server.desktop_write(R"({"v":0})");
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 6; ++i) {
    readers.emplace_back([&] {
      while (!done.load())
        if (server.get("/api/lan/state").status != 200) failures.fetch_add(1);
    });
  }
  for (int v = 1; v <= 40; ++v) {
    const std::string text = R"({"v":)" + std::to_string(v) + "}";
    if (v % 2)
      server.desktop_write(text);
    else
      run_sqlite_shell(server.db_path, R"(UPDATE app_state_store SET state_json = '{\"v\":)" + std::to_string(v) +
                                           "}', updated_at = '" + std::to_string(v) +
                                           "' WHERE id = 1");  // another program
    EXPECT_EQ(server.get("/api/lan/state").body, text);
  }
  done.store(true);
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(failures.load(), 0);
}

// A text changed without its hash (a byte changed on disk, or a hand edit that leaves the row's
// time) is never served as the document: every read answers 500, and a phone's write from the
// revision it read writes nothing over it.
TEST(LanStateGet, ADamagedTextIs500) {
  DataServer server;
  server.desktop_write(R"({"v":1})");
  const std::string read_tag = server.stored_tag();
  EXPECT_EQ(server.get("/api/lan/state").status, 200);
  run_sqlite_shell(server.db_path, "UPDATE app_state_store SET state_json = '{\\\"v\\\":7}' WHERE id = 1");
  for (const char* route : {"/api/lan/state", "/api/lan/invoices"}) {
    const auto reply = server.get(route);
    EXPECT_EQ(reply.status, 500) << route;
    EXPECT_EQ(reply.body, "") << route;
  }
  EXPECT_EQ(server.put_state_naming(R"({"v":2})", read_tag).status, 500);
  EXPECT_FALSE(server.stored_text()) << "still the damaged text, read by no one";
}

// While the database's files cannot be written (here the log index, made immutable), the
// server's kept reader and a phone's write never touch its mapping: they answer 500 instead of
// ending the process, and serve again once the files can be written.
TEST(LanStateUnwritable, ReadsAndWritesAre500UntilTheFilesCanBeWrittenAgain) {
  DataServer server;
  if (const std::string why = immutable_flag_unsupported(server.db_path.parent_path()); !why.empty())
    GTEST_SKIP() << why;
  server.desktop_write(R"({"v":1})");
  const std::string read_tag = server.stored_tag();
  EXPECT_EQ(server.get("/api/lan/state").status, 200);  // the kept reader has the log index mapped
  {
    ImmutableFiles immutable({server.db_path.string() + "-shm"});
    ASSERT_TRUE(immutable.made());
    EXPECT_EQ(server.put_state_naming(R"({"v":2})", read_tag).status, 500);
    EXPECT_EQ(server.get("/api/lan/state").status, 500);
    EXPECT_EQ(server.get("/api/lan/invoices").status, 500);
  }
  EXPECT_EQ(server.put_state_naming(R"({"v":2})", read_tag).status, 200);
  EXPECT_EQ(server.get("/api/lan/state").body, R"({"v":2})");
}

// The phone reads the document as soon as a notice tells it of a change: the notice reaches it
// only once the server's copy of the new document is made, so that read is answered at once.
TEST(LanStateGet, ANoticeReachesThePhoneOnlyOnceItsCopyIsMade) {
  DataServer server;
  EventStreamClient phone(server.port, "/api/lan/events?token=" + kTestToken);
  ASSERT_TRUE(phone.next());  // the greeting
  {
    // The copy cannot be made while the store's database path is held; the save is written and
    // announced here by hand, as the store would.
    auto held = server.state.store.db_path->lock();
    ASSERT_TRUE(held);
    auto db = open_state_db(server.db_path);
    ASSERT_TRUE(db);
    ASSERT_TRUE(
        write_state_document(db.value().get(), R"({"b":1,"a":[true,null]})", unix_seconds_text(), std::nullopt));
    announce_document_change(server.state.store.changes, "desktop_save");
    EXPECT_EQ(phone.next(std::chrono::milliseconds(300)), std::nullopt);
  }
  const auto notice = phone.next();
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->find("\"source\":\"desktop_save\""), std::string::npos) << *notice;
  EXPECT_EQ(server.get("/api/lan/state").body, R"({"a":[true,null],"b":1})");
}

TEST(LanStatePut, NestingOf127LevelsIsStoredAnd128Refused) {
  DataServer server;
  auto deep = server.put_state(nested_arrays(127));
  EXPECT_EQ(deep.status, 200);
  EXPECT_EQ(server.stored_text(), nested_arrays(127));
  EXPECT_EQ(server.get("/api/lan/state").body, nested_arrays(127));

  auto too_deep = server.put_state(nested_arrays(128));
  EXPECT_EQ(too_deep.status, 400);
  EXPECT_EQ(too_deep.body.rfind(kParsePrefix, 0), 0u) << too_deep.body;
  EXPECT_EQ(server.stored_text(), nested_arrays(127));
}

TEST(LanStatePut, RefusalsComeInOrderAndStoreNothing) {
  struct Case {
    const char* name;
    std::string body;
    bool token;
    std::string content_type;
    int status;
    std::string reply;  // exact, or a prefix when it ends in ": "
  };
  const Case cases[] = {
      {"array with token", "[1]", true, "application/json", 400, ""},
      {"text with token", R"("text")", true, "application/json", 400, ""},
      {"null with token", "null", true, "application/json", 400, ""},
      {"number with token", "12", true, "application/json", 400, ""},
      {"array without token", "[1]", false, "application/json", 401, ""},
      {"object without token", R"({"a":1})", false, "application/json", 401, ""},
      // The token is looked at before the body: without it, what the body holds never counts.
      {"unreadable without token", R"({"a":)", false, "application/json", 401, ""},
      {"empty without token", "", false, "application/json", 401, ""},
      {"unreadable with token", R"({"a":)", true, "application/json", 400, kParsePrefix},
      {"empty with token", "", true, "application/json", 400, kParsePrefix},
      {"plain text type", R"({"a":1})", false, "text/plain", 415,
       "Expected request with `Content-Type: application/json`"},
      {"no type", R"({"a":1})", true, "", 415, "Expected request with `Content-Type: application/json`"},
  };
  DataServer server;
  server.desktop_write("kept");
  NoticeLog notices(server.state);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = server.put_state(c.body, c.token, c.content_type);
    EXPECT_EQ(reply.status, c.status);
    if (c.reply.ends_with(": ")) {
      EXPECT_EQ(reply.body.rfind(c.reply, 0), 0u) << reply.body;
    } else {
      EXPECT_EQ(reply.body, c.reply);
    }
    EXPECT_EQ(server.stored_text(), "kept");
  }
  EXPECT_TRUE(notices.drain().empty());
  EXPECT_TRUE(server.desktop->events().empty());
}

// How long a reply or a close may take before the server is taken for hung: a loaded machine
// may hold a server's thread for seconds.
constexpr std::chrono::seconds kHangLimit{30};

std::string put_head(std::size_t length, const std::string& extra_headers) {
  return "PUT /api/lan/state HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + extra_headers +
         "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

// A server whose bodies are timed on `clock`: it stands still until the test moves it.
DataServerOptions on_body_clock(const std::shared_ptr<TestClock>& clock = std::make_shared<TestClock>()) {
  DataServerOptions options;
  options.http = TestClock::options_on(clock);
  return options;
}

// A PUT of `length` bytes with the token whose body was granted ("100 Continue"), then only
// `sent` of it: it holds its share of the budget.
std::unique_ptr<Connection> begin_upload(const DataServer& server, std::size_t length, const std::string& sent) {
  auto upload = std::make_unique<Connection>(server.port);
  EXPECT_TRUE(upload->send(put_head(length, "Authorization: Bearer " + kTestToken + "\r\nExpect: 100-continue\r\n")));
  const auto interim = upload->read_reply(kHangLimit);
  EXPECT_TRUE(interim && interim->status == 100);
  EXPECT_TRUE(upload->send(sent));
  return upload;
}

// A whole document of a growing business goes in one PUT: with the token up to 32 MiB; without
// it, more than 2 MiB is refused from the head, before any byte of the body.
TEST(LanStatePut, TakesDocumentsUpTo32MiBWithTheToken) {
  constexpr std::size_t kMiB = 1'048'576;
  auto body_of = [](std::size_t size) {
    std::string head = "{\"pad\":\"";
    return head + std::string(size - head.size() - 2, 'x') + "\"}";
  };
  const std::string too_large = "Failed to buffer the request body: length limit exceeded";
  DataServer server;
  for (const std::size_t size : {3 * kMiB, 32 * kMiB}) {
    SCOPED_TRACE(size);
    auto fits = server.put_state(body_of(size));
    EXPECT_EQ(fits.status, 200);
    EXPECT_EQ(server.stored_text(), body_of(size));
  }

  server.desktop_write("before");
  const std::string bearer = "Authorization: Bearer " + kTestToken + "\r\nIf-Match: " + server.stored_tag() + "\r\n";
  const struct {
    const char* name;
    std::size_t length;
    std::string headers;
  } refused[] = {
      {"one byte over 32 MiB with the token", 32 * kMiB + 1, bearer},
      {"3 MiB without the token", 3 * kMiB, ""},
      {"one byte over 2 MiB with a wrong token", 2 * kMiB + 1,
       "Authorization: Bearer " + std::string(40, 'x') + "\r\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    Connection conn(server.port);
    ASSERT_TRUE(conn.send(put_head(c.length, c.headers)));  // the head alone
    const auto reply = conn.read_reply(kHangLimit);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 413);
    EXPECT_EQ(reply->body, too_large);
  }
  EXPECT_EQ(server.stored_text(), "before");
}

// A client without the token learns so from the head alone: the server never waits for, nor
// keeps, a byte of its body.
TEST(LanStatePut, TheTokenIsCheckedBeforeAnyOfTheBody) {
  DataServer server;
  const std::string bearer = "Authorization: Bearer " + kTestToken + "\r\n";
  const struct {
    const char* name;
    std::string headers;
    int status;
  } cases[] = {
      {"no token", "", 401},
      {"wrong token", "Authorization: Bearer " + std::string(40, 'x') + "\r\n", 401},
      {"no token, waiting to continue", "Expect: 100-continue\r\n", 401},
      {"the token, waiting to continue", bearer + "Expect: 100-continue\r\n", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Connection conn(server.port);
    ASSERT_TRUE(conn.send(put_head(2'097'152, c.headers)));
    const auto reply = conn.read_reply(kHangLimit);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(reply->body, "");
  }
  server.state.auth->break_lock();
  Connection conn(server.port);
  ASSERT_TRUE(conn.send(put_head(1000, bearer)));
  const auto reply = conn.read_reply(kHangLimit);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 500);
}

// Bodies begun and never finished hold at most the budgets: one body limit (2 MiB) for all
// requests without the token together, twice the largest (32 MiB) for those with it. Past that
// the server answers 503 at once instead of setting more memory aside. A pairing's small body
// never waits for the strangers' bytes, and one large save never holds up the phone's others.
TEST(LanBodyBudget, HalfSentBodiesHoldAtMostTheirBudget) {
  using namespace std::chrono_literals;
  constexpr std::size_t kMiB = 1'048'576;
  DataServer server(on_body_clock());  // no body stalls: the clock stands still
  (**server.state.auth->lock()).pair_code = "123456";
  (**server.state.auth->lock()).pin = "4321";
  const std::string bearer = "Authorization: Bearer " + kTestToken + "\r\n";
  auto pair_head = [](std::size_t length) {
    return "POST /api/lan/pair HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(length) + "\r\n\r\n";
  };
  auto start = [&](const std::string& head) {
    auto conn = std::make_unique<Connection>(server.port);
    EXPECT_TRUE(conn->send(head));
    return conn;
  };
  // A body begun: "100 Continue" says its bytes were granted; then a few of them, and no more.
  auto begin_body = [&](const std::string& head) {
    auto conn = start(head.substr(0, head.size() - 2) + "Expect: 100-continue\r\n\r\n");
    const auto interim = conn->read_reply(5s);
    EXPECT_TRUE(interim && interim->status == 100);
    EXPECT_TRUE(conn->send("{"));
    return conn;
  };
  auto expect_busy = [](Connection& conn) {
    const auto reply = conn.read_reply(5s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 503);
    EXPECT_EQ(reply->header("retry-after"), "1");
    EXPECT_EQ(reply->body, "Too many request bodies in progress; try again shortly");
  };

  std::vector<std::unique_ptr<Connection>> strangers;
  for (int i = 0; i < 2; ++i) strangers.push_back(begin_body(pair_head(kMiB)));
  expect_busy(*start(pair_head(kMiB)));

  // A large save under way leaves room for the phone's next one.
  std::vector<std::unique_ptr<Connection>> puts;
  puts.push_back(begin_body(put_head(32 * kMiB, bearer)));
  const std::string document = "{\"pad\":\"" + std::string(3 * kMiB, 'p') + "\"}";
  EXPECT_EQ(server.put_state(document).status, 200);
  puts.push_back(begin_body(put_head(32 * kMiB, bearer)));
  expect_busy(*start(put_head(kMiB, bearer)));

  // The strangers' bytes hold the whole budget without the token, yet a pairing is read.
  const std::string pairing = json_request("POST", "/api/lan/pair", R"({"code":"123456","pin":"4321"})");
  auto paired = start(pairing)->read_reply(5s);
  ASSERT_TRUE(paired);
  EXPECT_EQ(paired->status, 200);
  EXPECT_NE(paired->body.find("\"token\""), std::string::npos);

  // The bytes of bodies that go away come back.
  strangers.clear();
  puts.clear();
  auto status_once_free = [&](const std::string& request) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      Connection conn(server.port);
      conn.send(request);
      const auto reply = conn.read_reply(10s);
      if (reply && reply->status != 503) return reply->status;
      std::this_thread::sleep_for(20ms);
    }
    return 503;
  };
  const std::string large_pairing = "{\"code\":\"" + std::string(kMiB + kMiB / 2, '0') + "\",\"pin\":\"0\"}";
  EXPECT_EQ(status_once_free(pair_head(large_pairing.size()) + large_pairing), 401);
}

// An upload that stalls (its phone left the network mid-save) holds its share of the budget
// only for the rate's window, not for the whole body timeout: it is cut, and the phone's next
// save finds room.
TEST(LanBodyBudget, StalledBodiesAreCutAndGiveBackTheirShare) {
  using namespace std::chrono_literals;
  constexpr std::size_t kMiB = 1'048'576;
  auto clock = std::make_shared<TestClock>();
  const auto window = HttpServerOptions{}.body_rate_window;
  // Each body is timed from when its "100 Continue" has been written, which the client may read
  // first. On one thread the server finishes that write before it reads the next request, so
  // once the PUT below is refused for want of room both bodies are timed, on the clock not moved.
  auto options = on_body_clock(clock);
  options.http.threads = 1;
  DataServer server(options);

  // Two uploads of 32 MiB, granted, then a byte each and no more.
  std::vector<std::unique_ptr<Connection>> stalled;
  for (int i = 0; i < 2; ++i) stalled.push_back(begin_upload(server, 32 * kMiB, "{"));
  EXPECT_EQ(server.put_state(R"({"small":1})").status, 503);
  clock->advance(window - 1ms);
  EXPECT_EQ(server.put_state(R"({"small":1})").status, 503) << "within the window, nothing is cut";

  clock->advance(1ms);
  for (auto& upload : stalled) EXPECT_TRUE(upload->wait_closed(kHangLimit));
  const auto saved = server.put_state(R"({"small":1})");
  EXPECT_EQ(saved.status, 200);
  EXPECT_EQ(server.stored_text(), R"({"small":1})");
}

// A client refused from the head that sends its whole body before reading (as most do without
// "Expect: 100-continue") reads its refusal, never a reset in the middle of its body.
TEST(LanBodyBudget, ARefusalFromTheHeadIsReadAfterTheWholeBody) {
  using namespace std::chrono_literals;
  constexpr std::size_t kMiB = 1'048'576;
  DataServer server(on_body_clock());  // no body stalls: the clock stands still
  const std::string bearer = "Authorization: Bearer " + kTestToken + "\r\n";
  std::vector<std::unique_ptr<Connection>> held;  // the token's whole budget
  for (int i = 0; i < 2; ++i) held.push_back(begin_upload(server, 32 * kMiB, ""));
  const struct {
    const char* name;
    std::size_t length;
    std::string headers;
    int status;
    const char* text;
  } cases[] = {
      {"no room for its body", 32 * kMiB, bearer, 503, "Too many request bodies in progress; try again shortly"},
      {"over the token's limit", 40 * kMiB, bearer, 413, "Failed to buffer the request body: length limit exceeded"},
      {"over a stranger's limit", 3 * kMiB, "", 413, "Failed to buffer the request body: length limit exceeded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Connection client(server.port);
    ASSERT_TRUE(client.send(put_head(c.length, c.headers) + std::string(c.length, ' '))) << "the whole body sent";
    const auto reply = client.read_reply(10s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(reply->header("connection"), "close");
    EXPECT_EQ(reply->body, c.text);
    EXPECT_TRUE(client.wait_closed(kHangLimit));
  }
}

// Strangers from several addresses take every place with pairing bodies they never finish:
// each newcomer closes the stranger that has waited longest, so a phone still pairs,
// and the connection of the phone that holds the token is never closed for them.
TEST(LanBodyBudget, StrangersInUnfinishedBodiesNeverKeepAPhoneFromPairing) {
  using namespace std::chrono_literals;
  DataServerOptions options;
  options.http.max_connections = 16;
  options.http.max_connections_per_address = 4;
  DataServer server(options);
  (**server.state.auth->lock()).pair_code = "123456";
  (**server.state.auth->lock()).pin = "4321";
  const std::string read_state = get_request("/api/lan/state", "Authorization: Bearer " + kTestToken + "\r\n");

  Connection paired(server.port, "127.0.0.10");
  ASSERT_TRUE(paired.send(read_state));
  ASSERT_TRUE(paired.read_reply());

  const std::string unfinished =
      "POST /api/lan/pair HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Content-Length: 200\r\n\r\n{\"code\":";
  std::vector<std::unique_ptr<Connection>> strangers;
  for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
    for (int i = 0; i < 4; ++i) {
      strangers.push_back(std::make_unique<Connection>(server.port, from));
      strangers.back()->send(unfinished);
    }
  }

  const std::string pairing = json_request("POST", "/api/lan/pair", R"({"code":"123456","pin":"4321"})");
  std::optional<Reply> paired_anew;
  for (int attempt = 0; attempt < 100 && !paired_anew; ++attempt) {
    Connection phone(server.port, "127.0.0.11");
    if (phone.send(pairing)) paired_anew = phone.read_reply(5s);
    if (!paired_anew) std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(paired_anew);
  EXPECT_EQ(paired_anew->status, 200);
  EXPECT_NE(paired_anew->body.find("\"token\""), std::string::npos);

  // The old token's connection stayed: it is answered (its token was just replaced).
  ASSERT_TRUE(paired.send(read_state));
  const auto answered = paired.read_reply();
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 401);
}

TEST(LanStatePut, NotifiesStreamsAndTheDesktopOnce) {
  DataServer server;
  NoticeLog notices(server.state);
  auto put = server.put_state("{}");
  EXPECT_EQ(put.body, kSaved);

  auto sent = notices.drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(
      std::regex_match(sent[0], std::regex(R"(\{"at":[1-9][0-9]*,"source":"lan_put","type":"state_changed"\})")))
      << sent[0];
  auto events = server.desktop->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "desktop-app-state-changed");
  EXPECT_TRUE(std::regex_match(events[0].second, std::regex(R"(\{"source":"lan_put","at":[1-9][0-9]*\})")))
      << events[0].second;
}

TEST(LanStatePut, WithoutDesktopHandleStillStoresAndNotifies) {
  DataServer server({.with_desktop = false});
  NoticeLog notices(server.state);
  EXPECT_EQ(server.put_state(R"({"a":1})").status, 200);
  EXPECT_EQ(server.stored_text(), R"({"a":1})");
  EXPECT_EQ(notices.drain().size(), 1u);
  EXPECT_TRUE(server.desktop->events().empty());
}

TEST(LanStateStoreFailures, Answer500AndNotifyNobody) {
  DataServer no_path({.with_db_path = false});
  EXPECT_EQ(no_path.get("/api/lan/state").status, 500);
  EXPECT_EQ(no_path.put_state("{}").status, 500);

  DataServer server;
  NoticeLog notices(server.state);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(server.db_path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE app_state_store", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  auto put = server.put_state("{}");
  EXPECT_EQ(put.status, 500);
  EXPECT_EQ(put.body, "");
  EXPECT_EQ(server.get("/api/lan/state").status, 500);
  EXPECT_TRUE(notices.drain().empty());
  EXPECT_TRUE(server.desktop->events().empty());
}

// Several phones and the desktop write at once, each phone from the revision it last read: the
// row always holds one writer's whole document, every write that is taken sends exactly one
// notice and one desktop event, and a refused one sends none.
TEST(LanStateReliability, ConcurrentWritersNeverMixAndEachWriteNotifiesOnce) {
  DataServer server({.channel_capacity = 100'000});
  NoticeLog notices(server.state);
  constexpr int kPhones = 6;
  constexpr int kWritesEach = 15;
  auto document = [](int writer, int round) {
    std::string tag = std::to_string(writer) + "-" + std::to_string(round);
    return R"({"head":")" + tag + R"(","pad":")" + std::string(50'000, 'p') + R"(","tail":")" + tag + "\"}";
  };
  std::atomic<int> ok_puts{0};
  std::atomic<bool> mixed{false};
  std::atomic<bool> other_status{false};
  std::vector<std::thread> writers;
  for (int phone = 0; phone < kPhones; ++phone) {
    writers.emplace_back([&, phone] {
      for (int round = 0; round < kWritesEach; ++round) {
        const int status = server.put_state(document(phone, round)).status;
        if (status == 200) ++ok_puts;
        if (status != 200 && status != 409) other_status = true;
      }
    });
  }
  writers.emplace_back([&] {
    for (int round = 0; round < kWritesEach; ++round) server.desktop_write(document(99, round));
  });
  writers.emplace_back([&] {
    for (int round = 0; round < 3 * kWritesEach; ++round) {
      auto reply = server.get("/api/lan/state");
      if (reply.status != 200) continue;
      auto value = nlohmann::json::parse(reply.body, nullptr, false);
      if (value.is_discarded() || value["head"] != value["tail"]) mixed = true;
    }
  });
  for (auto& t : writers) t.join();

  EXPECT_FALSE(mixed);
  EXPECT_FALSE(other_status);
  EXPECT_GE(ok_puts.load(), 1);
  int lan_puts = 0;
  int desktop_saves = 0;
  for (const auto& notice : notices.drain()) {
    if (notice.find("\"lan_put\"") != std::string::npos) ++lan_puts;
    if (notice.find("\"desktop_save\"") != std::string::npos) ++desktop_saves;
  }
  EXPECT_EQ(lan_puts, ok_puts.load());
  EXPECT_EQ(desktop_saves, kWritesEach);
  EXPECT_EQ(static_cast<int>(server.desktop->events().size()), ok_puts.load());

  // Whoever wrote last is what is stored.
  server.desktop_write(R"({"last":"desktop"})");
  EXPECT_EQ(server.get("/api/lan/state").body, R"({"last":"desktop"})");
  EXPECT_EQ(server.put_state(R"({"last":"phone"})").status, 200);
  EXPECT_EQ(server.stored_text(), R"({"last":"phone"})");
}

}  // namespace
}  // namespace quorix_telu::testing
