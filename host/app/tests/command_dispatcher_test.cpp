/*
 * Drives command_dispatcher end to end, using fresh host states, a fake application handle and a
 * temporary folder for the database, and checks each reply's text. The cases cover unknown names,
 * argument refusals worded by CommandArgs, the document read/write protocol with revisions, store
 * and lock failures, and exceptions from the handle. Tests that touch the store call init_store
 * first, because a new store has no database path.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/command_args.hpp"
#include "app/host.hpp"
#include "app/tests/fake_app.hpp"
#include "store/state_db.hpp"
#include "store/tests/temp_dir.hpp"

namespace quorix_telu {
namespace {

struct Dispatcher : ::testing::Test {
  Dispatcher() : states(create_host_states()), app(std::make_shared<testing::FakeApp>()) {}

  // An ASSERT failure inside this void helper returns only from the helper, so the calling test
  // goes on with an unprepared store.
  void init_store() {
    ASSERT_TRUE(init_state_db(dir / "pelmacori.db").ok());
    ASSERT_TRUE(set_state_db_path(states.store, dir / "pelmacori.db").ok());
  }

  // The default "{}" is an empty object, which passes the dispatcher's object check for every
  // command.
  PageReply call(const std::string& name, const std::string& args = "{}") {
    // Text that is not JSON reaches the dispatcher as the parser's "discarded" value.
    return command_dispatcher(name, nlohmann::json::parse(args, nullptr, false), states, app);
  }

  // dir is declared first, so the temporary folder exists before the states are built and is
  // destroyed after them.
  testing::TempDir dir;
  HostStates states;
  std::shared_ptr<testing::FakeApp> app;
};

TEST_F(Dispatcher, UnknownNamesAreNotFound) {
  // Names are compared exactly, so a change of case, a trailing space, the empty name and a
  // plugin-style name all miss the command table.
  for (const std::string name : {"Read_Persisted_App_State", "read_persisted_app_state ", "", "plugin:fs|write"}) {
    auto reply = call(name);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, "Command " + name + " not found");
  }
}

// Each refusal names the first key the handler reads that fails. For example, {"message":5} for
// open_whatsapp is refused on phone, because phone is read before message's type is looked at.
TEST_F(Dispatcher, ArgumentErrorsNameTheKeyAndCommand) {
  const struct {
    const char* command;
    const char* args;
    const char* rejection;
  } cases[] = {
      {"write_persisted_app_state", R"({"app_state_json":"{}"})",
       "invalid args `appStateJson` for command `write_persisted_app_state`: command write_persisted_app_state "
       "missing required key appStateJson"},
      {"write_persisted_app_state", R"({"appStateJson":{}})",
       "invalid args `appStateJson` for command `write_persisted_app_state`: invalid type: object, expected a string"},
      {"write_persisted_app_state", R"({"appStateJson":null})",
       "invalid args `appStateJson` for command `write_persisted_app_state`: invalid type: null, expected a string"},
      {"open_whatsapp", R"({"phone":"0612345678"})",
       "invalid args `message` for command `open_whatsapp`: command open_whatsapp missing required key message"},
      {"open_whatsapp", R"({"message":5})",
       "invalid args `phone` for command `open_whatsapp`: command open_whatsapp missing required key phone"},
      {"send_native_notification", R"({"title":"t","body":false})",
       "invalid args `body` for command `send_native_notification`: invalid type: boolean, expected a string"},
      {"sync_reminder_snapshot", R"({})",
       "invalid args `snapshot` for command `sync_reminder_snapshot`: command sync_reminder_snapshot missing "
       "required key snapshot"},
      {"sync_reminder_snapshot", R"({"snapshot":{"reminderDays":7.5,"reminders":[]}})",
       "invalid args `snapshot` for command `sync_reminder_snapshot`: invalid type: floating point number, expected "
       "a signed 64-bit integer at reminderDays"},
      {"start_lan_server", R"({"port":8787})",
       "invalid args `pin` for command `start_lan_server`: command start_lan_server missing required key pin"},
      {"start_lan_server", R"({"pin":"1234","port":70000})",
       "invalid args `port` for command `start_lan_server`: invalid value: integer out of range, expected a whole "
       "number from 0 to 65535"},
      {"start_lan_server", R"({"pin":"1234","port":-1})",
       "invalid args `port` for command `start_lan_server`: invalid value: integer out of range, expected a whole "
       "number from 0 to 65535"},
      {"start_lan_server", R"({"pin":"1234","port":8787.5})",
       "invalid args `port` for command `start_lan_server`: invalid type: floating point number, expected a whole "
       "number from 0 to 65535"},
      {"start_lan_server", R"({"pin":"1234","port":8787.0})",
       "invalid args `port` for command `start_lan_server`: invalid type: floating point number, expected a whole "
       "number from 0 to 65535"},
      {"start_lan_server", R"({"pin":"1234","port":"8787"})",
       "invalid args `port` for command `start_lan_server`: invalid type: string, expected a whole number from 0 "
       "to 65535"},
  };
  // A refused call has no side effect: no link is opened, no notification is shown and the LAN
  // server is neither enabled nor starting.
  for (const auto& c : cases) {
    auto reply = call(c.command, c.args);
    EXPECT_FALSE(reply.ok) << c.args;
    EXPECT_EQ(reply.body, c.rejection);
  }
  EXPECT_TRUE(app->urls.empty());
  EXPECT_TRUE(app->notifications.empty());
  auto status = get_lan_server_status(states.lan);
  EXPECT_FALSE(status.value().enabled);
  EXPECT_FALSE(status.value().starting);
}

// "-0" parses as a signed zero and is accepted through port's special case, and 65535 is the
// highest accepted value. Any policy on low ports is left to start_lan_server.
TEST(CommandArgsPort, MissingOrNullMeansNoneAndTheRangeIsTheBodysBusiness) {
  const std::pair<const char*, std::optional<std::uint16_t>> cases[] = {
      {R"({})", std::nullopt}, {R"({"port":null})", std::nullopt}, {R"({"port":0})", 0}, {R"({"port":-0})", 0},
      {R"({"port":80})", 80},  {R"({"port":65535})", 65535},
  };
  for (const auto& [text, expected] : cases) {
    auto args = nlohmann::json::parse(text);
    auto port = CommandArgs("start_lan_server", args).port("port");
    ASSERT_TRUE(port.ok()) << text;
    EXPECT_EQ(port.value(), expected) << text;
  }
}

TEST_F(Dispatcher, PinIsNeverEchoedInARefusal) {
  // The PIN digits appear as a number, inside an array, as a wrongly typed port, and in text that
  // does not parse (refused as not an object). No refusal contains them.
  for (const char* args :
       {R"({"pin":987654})", R"({"pin":["987654"]})", R"({"pin":"987654","port":"987654"})", R"({"pin":"987654)"}) {
    auto reply = call("start_lan_server", args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body.find("987654"), std::string::npos) << reply.body;
  }
}

TEST_F(Dispatcher, PortBelow1024IsLeftToTheBody) {
  auto reply = call("start_lan_server", R"({"pin":"1234","port":80})");
  EXPECT_FALSE(reply.ok);
  // rfind with position 0 tests only for the prefix. The arguments are valid, so the refusal comes
  // from start_lan_server and not from CommandArgs.
  EXPECT_EQ(reply.body.rfind("invalid args", 0), std::string::npos) << reply.body;
}

// A read answers the stored text exactly as it is stored, then a line with its revision.
std::string read_reply(const std::string& text) {
  // nlohmann::json keeps object keys sorted, so the dispatcher's trailer always puts revision
  // before stored, as this expected text does.
  return text + "\n" + R"({"revision":")" + document_revision(text) + R"(","stored":true})";
}

TEST_F(Dispatcher, DocumentRoundTripWithItsRevision) {
  init_store();
  // An empty store answers an empty text, then the trailer with an empty revision and stored
  // false.
  EXPECT_EQ(call("read_persisted_app_state").body, "\n{\"revision\":\"\",\"stored\":false}");
  const std::string text = "{\"version\":1,\"name\":\"Caf\u00e9\"}";
  // The base revision "" matches the empty store, so this first write is saved.
  auto written = call("write_persisted_app_state", nlohmann::json{{"appStateJson", text}, {"baseRevision", ""}}.dump());
  ASSERT_TRUE(written.ok) << written.body;
  EXPECT_EQ(nlohmann::json::parse(written.body),
            (nlohmann::json{{"saved", true}, {"revision", document_revision(text)}}));
  // Keys that a command does not read are ignored.
  auto read = call("read_persisted_app_state", R"({"state":"ignored"})");
  ASSERT_TRUE(read.ok) << read.body;
  EXPECT_EQ(read.body, read_reply(text));
}

// Whatever is stored reaches the page as it is, for the page to load or to call broken; only a
// text that is not UTF-8 cannot become the page's text: the store refuses to read it.
TEST_F(Dispatcher, StoredTextIsAnsweredAsItStands) {
  init_store();
  // The explicit length keeps the embedded NUL, where a plain literal would be cut short. A text
  // ending in a line break checks that the trailer is still found after the last line break.
  const std::string stored[] = {"not json {", std::string("{\"a\":\"\0\"}\n\n", 10), "\"\\u00e9\\n\" \t", ""};
  for (const std::string& text : stored) {
    ASSERT_TRUE(call("write_persisted_app_state", nlohmann::json{{"appStateJson", text}}.dump()).ok);
    auto read = call("read_persisted_app_state");
    ASSERT_TRUE(read.ok) << read.body;
    EXPECT_EQ(read.body, read_reply(text));
  }
  // A document is written straight through the database, bypassing the command, so a text that is
  // not UTF-8 can be placed where the read finds it.
  auto db = open_state_db(dir / "pelmacori.db");
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(write_state_document(db.value().get(), "{\"name\":\"\xC3\"}", "1", std::nullopt).ok());
  auto refused = call("read_persisted_app_state");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.body, "Stored state_json is not valid UTF-8 text");
}

// A write based on a revision that is no longer stored is answered, not rejected: the page
// reloads and applies its change again. Without a revision the write is unconditional.
TEST_F(Dispatcher, StaleBaseRevisionIsRefusedWithTheStoredOne) {
  init_store();
  ASSERT_TRUE(call("write_persisted_app_state", R"({"appStateJson":"phone"})").ok);
  // "" no longer matches once "phone" is stored. The reply is still ok, with saved false and the
  // stored revision, and the stored text is unchanged.
  auto stale = call("write_persisted_app_state", R"({"appStateJson":"desktop","baseRevision":""})");
  ASSERT_TRUE(stale.ok) << stale.body;
  EXPECT_EQ(nlohmann::json::parse(stale.body),
            (nlohmann::json{{"saved", false}, {"revision", document_revision("phone")}}));
  EXPECT_EQ(call("read_persisted_app_state").body, read_reply("phone"));
  // A null base revision counts as none, so the write is unconditional.
  auto unchecked = call("write_persisted_app_state", R"({"appStateJson":"desktop","baseRevision":null})");
  EXPECT_EQ(nlohmann::json::parse(unchecked.body)["saved"], true);
  // An integer revision is refused by optional_text's type check before the store is reached.
  auto refused = call("write_persisted_app_state", R"({"appStateJson":"x","baseRevision":7})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(
      refused.body,
      "invalid args `baseRevision` for command `write_persisted_app_state`: invalid type: integer, expected a string");
}

TEST_F(Dispatcher, StoreErrorsAreTheRejection) {
  // Without init_store the store has no path, and its own error text is the rejection.
  EXPECT_EQ(call("read_persisted_app_state").body, "State database is not initialized");
  // With the lock around the database path broken, the write's rejection is the lock's error text
  // as it stands.
  states.store.db_path->break_lock();
  auto reply = call("write_persisted_app_state", R"({"appStateJson":"{}"})");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.body, "Unable to lock state DB path");
}

TEST_F(Dispatcher, SnapshotIsStoredOnlyWhenReadable) {
  auto accepted = call("sync_reminder_snapshot", R"({"snapshot":{"reminderDays":7,"reminders":[)"
                                                 R"(["i","FAC-1","Client","06",1.5,3]]}})");
  ASSERT_TRUE(accepted.ok) << accepted.body;
  EXPECT_EQ(accepted.body, "null");
  // A row that cannot be read refuses the whole snapshot, and the stored one keeps its single
  // reminder.
  EXPECT_FALSE(call("sync_reminder_snapshot", R"({"snapshot":{"reminderDays":7,"reminders":[{}]}})").ok);
  EXPECT_EQ((*states.reminders.latest_snapshot->lock())->reminders.size(), 1u);

  states.reminders.latest_snapshot->break_lock();
  // The reply is the lock error and not an "invalid args" text, so this array-form snapshot was
  // read and only storing it failed.
  auto reply = call("sync_reminder_snapshot", R"({"snapshot":[0,[]]})");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.body, "Unable to lock reminder snapshot");
}

TEST_F(Dispatcher, NotificationGoesToTheApplicationHandle) {
  // Non-ASCII in the title and an empty body pass unchanged to the handle.
  auto reply = call("send_native_notification", R"({"title":"Facture payée","body":""})");
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.body, "null");
  ASSERT_EQ(app->notifications.size(), 1u);
  EXPECT_EQ(app->notifications[0], std::make_pair(std::string("Facture payée"), std::string("")));

  // The fake's error text becomes the reply body with nothing added.
  app->notification_error = "service unavailable";
  reply = call("send_native_notification", R"({"title":"t","body":"b"})");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.body, "service unavailable");
}

TEST_F(Dispatcher, WhatsappReplyKeepsItsKeyOrder) {
  auto reply = call("open_whatsapp", R"({"phone":"+212 612","message":"a b"})");
  ASSERT_TRUE(reply.ok) << reply.body;
  // The expected body shows the phone reduced to its digits, the message kept, and the space
  // encoded as %20 in the link.
  EXPECT_EQ(reply.body, R"({"phone":"212612","message":"a b","url":"https://wa.me/212612?text=a%20b"})");
}

TEST_F(Dispatcher, LanStatusRepliesAndLockErrors) {
  const std::string initial =
      R"({"enabled":false,"starting":false,"host":"0.0.0.0","port":8787,"lanUrl":null,"lanUrls":[],)"
      R"("pairCode":null,"tokenIssued":false,"networkWarning":null,"lastError":null,)"
      R"("pairingBlockedUntil":null,"failedPairings":0})";
  // The extra "state" argument is ignored, and a server that was never started reports the default
  // port 8787 and all empty fields.
  auto reply = call("get_lan_server_status", R"({"state":{"enabled":true}})");
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.body, initial);

  states.lan.status->break_lock();
  reply = call("get_lan_server_status");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.body, "Unable to lock LAN status");
}

TEST_F(Dispatcher, ArgumentsThatAreNotAnObjectAreRefused) {
  // An array, a JSON string that merely looks like an object, and null are each refused before any
  // handler runs.
  for (const nlohmann::json& args : {nlohmann::json::array(), nlohmann::json("{}"), nlohmann::json(nullptr)}) {
    auto reply = command_dispatcher("read_persisted_app_state", args, states, app);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, "invalid args for command `read_persisted_app_state`: expected a JSON object");
  }
}

// An application handle whose every call throws: the dispatcher still answers.
class ThrowingApp final : public AppHandle {
 public:
  Result<void> emit_event(const std::string&, const std::string&) override { throw std::runtime_error("boom"); }
  Result<void> show_notification(const std::string&, const std::string&) override { throw std::runtime_error("boom"); }
  Result<void> open_url(const std::string&) override { throw 42; }
};

TEST_F(Dispatcher, ExceptionsBecomeTheCommandsErrorText) {
  auto throwing = std::make_shared<ThrowingApp>();
  // runtime_error's message is appended after "failed: " by the dispatcher's std::exception catch.
  auto reply = command_dispatcher("send_native_notification", nlohmann::json::parse(R"({"title":"t","body":"b"})"),
                                  states, throwing);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.body, "Command send_native_notification failed: boom");
  // The bare "failed" text comes from the catch-all, which is reached by a throw that is not a
  // std::exception.
  reply =
      command_dispatcher("open_whatsapp", nlohmann::json::parse(R"({"phone":"1","message":"m"})"), states, throwing);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.body, "Command open_whatsapp failed");
}

TEST_F(Dispatcher, MissingApplicationHandleIsAnError) {
  // require_app refuses a null handle before either argument is read.
  auto reply = command_dispatcher("send_native_notification", nlohmann::json::parse(R"({"title":"t","body":"b"})"),
                                  states, nullptr);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.body, "Application handle is not available");
}

}  // namespace
}  // namespace quorix_telu
