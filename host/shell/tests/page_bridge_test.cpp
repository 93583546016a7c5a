/*
 * Tests PageBridge, which serves page messages two ways. handle runs built-in operations named by
 * op: the data folder, path joining, folders, and files written in parts. run_command passes a cmd
 * and its args to the dispatcher given at construction and returns its PageReply. Both turn every
 * malformed or failing message into a single refusal. The Base64 decoder and event_delivery_script
 * are tested as well.
 */
#include "shell/bridge/page_bridge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/bridge/shell_api_script.hpp"
#include "temp_folder.hpp"

namespace quorix_telu {
namespace {

using nlohmann::json;
using testing::read_text;
using testing::TempDir;

struct RecordedCall {
  std::string name;
  json args;
};

class PageBridgeTest : public ::testing::Test {
 protected:
  TempDir temp_;  // before the bridge, which keeps its path
  std::vector<RecordedCall> calls_;
  // Each call is recorded before the answer, so a throwing command still shows up. Only
  // read_persisted_app_state succeeds; any other name gets a not-found refusal.
  PageBridge bridge{temp_.path(), [this](const std::string& name, json args) {
                      calls_.push_back({name, std::move(args)});
                      if (name == "throws") throw std::runtime_error("boom");
                      if (name == "read_persisted_app_state") return PageReply{true, "null"};
                      return PageReply{false, "Command " + name + " not found"};
                    }};
  // send goes through handle's op path and command through run_command; both serialize the JSON
  // first.
  PageReply send(const json& message) { return bridge.handle(message.dump()); }
  PageReply command(const json& message) { return bridge.run_command(message.dump()); }
};

TEST_F(PageBridgeTest, CommandsGoToTheDispatcherWithTheirArguments) {
  const PageReply read = command({{"cmd", "read_persisted_app_state"}});
  EXPECT_TRUE(read.ok);
  EXPECT_EQ(read.body, "null");
  ASSERT_EQ(calls_.size(), 1u);
  // A command sent without args reaches the dispatcher with an empty object.
  EXPECT_EQ(calls_[0].args, json::object());

  const std::string document = R"({"b":1,"a":"é \"q\""})";
  // The dispatcher matches names exactly, so a change of case is not found, yet the args still
  // arrive unchanged.
  const PageReply unknown = command({{"cmd", "Read_Persisted_App_State"}, {"args", {{"appStateJson", document}}}});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.body, "Command Read_Persisted_App_State not found");
  EXPECT_EQ(calls_[1].args, json({{"appStateJson", document}}));

  // A null args is also passed on as an empty object.
  command({{"cmd", "x"}, {"args", nullptr}});
  EXPECT_EQ(calls_[2].args, json::object());
}

// A text argument after the header line reaches the dispatcher as the same argument the
// escaped form gives, byte for byte (newlines, quotes and accents included).
TEST_F(PageBridgeTest, ATextCarriedAfterTheHeaderLineIsTheNamedArgument) {
  // The document holds newlines, escaped quotes and an accent, and it ends in a newline, so every
  // byte after the header's first newline must be kept.
  const std::string document = "{\"a\":\"é \\\"q\\\"\",\n \"b\":[1,2]}\n";
  const json header = {
      {"cmd", "write_persisted_app_state"}, {"args", {{"baseRevision", "r1"}}}, {"textArg", "appStateJson"}};
  // The message is the header JSON, a newline, then the raw text; textArg names the argument the
  // text fills, beside the header's own args.
  bridge.run_command(header.dump() + "\n" + document);
  command({{"cmd", "write_persisted_app_state"}, {"args", {{"baseRevision", "r1"}, {"appStateJson", document}}}});
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[0].name, "write_persisted_app_state");
  EXPECT_EQ(calls_[0].args, calls_[1].args);
  EXPECT_EQ(calls_[0].args["appStateJson"], document);

  // A text whose name the header does not give, or whose arguments are not an object, is refused.
  for (const json& bad : {json({{"cmd", "x"}}), json({{"cmd", "x"}, {"args", {1}}, {"textArg", "t"}})}) {
    // Neither refusal reaches the dispatcher, as the call count still at 2 shows.
    const PageReply reply = bridge.run_command(bad.dump() + "\n{}");
    EXPECT_FALSE(reply.ok) << bad;
  }
  EXPECT_EQ(calls_.size(), 2u);
}

// A carried text that is not UTF-8 (cut inside a character, a stray byte, an
// overlong form) never reaches the store, where it could not be read back.
TEST_F(PageBridgeTest, ACarriedTextThatIsNotUtf8IsRefused) {
  // With no args in the header, the carried text becomes the only argument.
  const std::string header = json({{"cmd", "write_persisted_app_state"}, {"textArg", "appStateJson"}}).dump();
  for (const std::string& text : {std::string("{\"a\":\"\xC3\"}"), std::string("12345678\x80"), std::string("\xC0\xAF"),
                                  std::string("0123456789abcdef\xE2\x82")}) {
    const PageReply reply = bridge.run_command(header + "\n" + text);
    EXPECT_FALSE(reply.ok);
    // Every kind of bad encoding reports this same body.
    EXPECT_EQ(reply.body, "Malformed shell call: the text is not UTF-8");
  }
  EXPECT_TRUE(calls_.empty());
  // Long runs of ASCII around multi-byte characters pass whole.
  const std::string text = std::string(21, 'a') + "é€😀" + std::string(9, 'b') + "ح";
  bridge.run_command(header + "\n" + text);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].args["appStateJson"], text);
}

TEST_F(PageBridgeTest, EveryMalformedOrFailingCallStillGetsOneRejection) {
  // None of these is a complete, valid op request. Each one must come back as a refusal with a
  // non-empty body, not as an exception.
  for (const std::string& message : std::vector<std::string>{
           std::string("not json"), std::string("[]"), json({{"op", 3}}).dump(), json({{"op", "invoke"}}).dump(),
           json({{"op", "launchMissiles"}}).dump(), json({{"op", "join"}, {"parts", {1, 2}}}).dump(),
           json({{"op", "mkdir"}}).dump(), json({{"op", "writeFile"}, {"path", "a.bin"}, {"data", "AAAA"}}).dump(),
           json({{"op", "writeFileBegin"}}).dump(),
           json({{"op", "writeFilePart"}, {"id", -1}, {"data", "AAAA"}}).dump(),
           json({{"op", "writeFileEnd"}, {"id", 99}}).dump()}) {
    const PageReply reply = bridge.handle(message);
    EXPECT_FALSE(reply.ok) << message;
    EXPECT_FALSE(reply.body.empty()) << message;
  }
  for (const std::string& message :
       std::vector<std::string>{std::string("not json"), std::string("[]"), json({{"cmd", 3}}).dump(),
                                json({{"args", {}}}).dump(), json({{"cmd", "throws"}}).dump()}) {
    const PageReply reply = bridge.run_command(message);
    EXPECT_FALSE(reply.ok) << message;
    EXPECT_FALSE(reply.body.empty()) << message;
  }
}

TEST_F(PageBridgeTest, PathServices) {
  // appDataDir answers the folder given at construction, as a JSON string.
  EXPECT_EQ(json::parse(send({{"op", "appDataDir"}}).body), temp_.path().string());
  EXPECT_EQ(json::parse(send({{"op", "join"}, {"parts", {"/data/app", "attachments", "fac-1", "p.png"}}}).body),
            "/data/app/attachments/fac-1/p.png");
  // join puts one slash between parts and drops a trailing one: "/data/app/" and "x/" give
  // "/data/app/x".
  EXPECT_EQ(json::parse(send({{"op", "join"}, {"parts", {"/data/app/", "x/"}}}).body), "/data/app/x");
}

// A file's bytes come in parts; the file takes its place whole, or not at all.
TEST_F(PageBridgeTest, FilesAreWrittenInPartsInsideTheAppDataFolder) {
  // A parted write has three steps: begin opens it for a path and answers an id, each part adds
  // Base64 bytes under that id, and end puts the file in place.
  const auto begin = [&](const std::string& path) { return send({{"op", "writeFileBegin"}, {"path", path}}); };
  const auto part = [&](const json& id, const std::string& base64) {
    return send({{"op", "writeFilePart"}, {"id", id}, {"data", base64}});
  };
  const auto end = [&](const json& id) { return send({{"op", "writeFileEnd"}, {"id", id}}); };
  const auto files_in = [](const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto proofs = temp_.path() / "attachments/fac-1";

  EXPECT_TRUE(send({{"op", "mkdir"}, {"path", "attachments/fac-1"}}).ok);
  const PageReply started = begin("attachments/fac-1/proof-1.png");
  ASSERT_TRUE(started.ok) << started.body;
  // The id is whatever JSON the begin reply holds, and it is sent back as is.
  const json id = json::parse(started.body);
  EXPECT_TRUE(part(id, "AAH/").ok);
  // After a part has been accepted, the target still does not exist; it appears only at end.
  EXPECT_FALSE(std::filesystem::exists(proofs / "proof-1.png")) << "not in place before its end";
  EXPECT_TRUE(part(id, "aGk=").ok);
  const PageReply ended = end(id);
  ASSERT_TRUE(ended.ok) << ended.body;
  EXPECT_EQ(ended.body, "null");
  // The two parts together give these five bytes, so parts are appended in order.
  EXPECT_EQ(read_text(proofs / "proof-1.png"), std::string("\x00\x01\xffhi", 5));
  EXPECT_FALSE(end(id).ok) << "a write ends once";

  // An aborted write, one whose bytes are not Base64, and one left open when the bridge goes:
  // the file in place stays as it was and no part is left beside it.
  const json aborted = json::parse(begin("attachments/fac-1/proof-1.png").body);
  EXPECT_TRUE(part(aborted, "eHh4").ok);
  EXPECT_TRUE(send({{"op", "writeFileAbort"}, {"id", aborted}}).ok);
  const json broken = json::parse(begin("attachments/fac-1/proof-1.png").body);
  // A part that is not Base64 is refused, and, as the next line checks, it also closes its write.
  EXPECT_FALSE(part(broken, "%%%").ok);
  EXPECT_FALSE(part(broken, "eHh4").ok) << "a failed part ends its write";
  {
    // A second bridge on the same folder begins a write and is destroyed with it still open.
    PageBridge other(temp_.path(), [](const std::string&, json) { return PageReply{}; });
    EXPECT_TRUE(other.handle(json({{"op", "writeFileBegin"}, {"path", "attachments/fac-1/left.png"}}).dump()).ok);
  }
  EXPECT_EQ(read_text(proofs / "proof-1.png"), std::string("\x00\x01\xffhi", 5));
  // Only the finished file remains, so the abort, the failed part and the destroyed bridge left no
  // partial files behind.
  EXPECT_EQ(files_in(proofs), std::vector<std::string>{"proof-1.png"});

  // Paths that climb out of the folder, absolute paths and pelmacori.db are all refused; the last
  // check shows mkdir created nothing outside.
  EXPECT_FALSE(send({{"op", "mkdir"}, {"path", "../outside"}}).ok);
  EXPECT_FALSE(begin("/tmp/evil.txt").ok);
  EXPECT_FALSE(begin("pelmacori.db").ok);
  EXPECT_FALSE(std::filesystem::exists(temp_.path().parent_path() / "outside"));
}

TEST(Base64, DecodeTable) {
  struct Case {
    const char* text;
    bool ok;
    std::string bytes;
  };
  // Length must be a multiple of four, with = only at the very end, and spaces are refused; the
  // empty text decodes to nothing.
  const Case cases[] = {
      {"", true, ""},        {"aGk=", true, "hi"},
      {"aGVs", true, "hel"}, {"aA==", true, "h"},
      {"aGk", false, ""},    {"a=Gk", false, ""},
      {"aG=k", false, ""},   {"aGk=aGk=", false, ""},
      {"aG k", false, ""},   {"////", true, "\xff\xff\xff"},
  };
  for (const Case& c : cases) {
    std::string out;
    // The output is compared only for accepted inputs.
    EXPECT_EQ(decode_base64(c.text, out), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(out, c.bytes) << c.text;
    }
  }
}

TEST(EventDelivery, ScriptIsAsciiAndCarriesOnlyJson) {
  const std::string script =
      event_delivery_script("desktop-app-state-changed", R"({"source":"lan_put","at":1,"n":"é"})");
  for (unsigned char c : script) EXPECT_LT(c, 0x80);
  EXPECT_NE(script.find(R"("desktop-app-state-changed", {"at":1,"n":"\u00e9","source":"lan_put"})"), std::string::npos)
      << script;
  // Text that is not JSON never becomes script.
  const std::string refused = event_delivery_script("e", "alert(1)");
  // A refused payload leaves no trace of its text in the script.
  EXPECT_EQ(refused.find("alert"), std::string::npos);
  // The event name is written as a JSON string, so its quotes are escaped and cannot close the
  // call around it.
  EXPECT_NE(event_delivery_script("e\"); alert(1); (\"", "null").find(R"("e\"); alert(1); (\"")"), std::string::npos);
}

}  // namespace
}  // namespace quorix_telu
