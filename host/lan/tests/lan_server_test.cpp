/*
 * Tests the LAN server end to end over real sockets on a free port. The fixture starts it through
 * start_lan_server with a PIN that has spaces around it. It pairs by POSTing the six-digit code
 * and the PIN to /api/lan/pair, then uses the returned token as a Bearer header or as a query
 * parameter on /api/lan/events. The tests cover health and diagnostics, bearer parsing, pairing
 * bodies, throttling, event streams, stop and restart, and per-address connection limits. They
 * also cover the command functions' checks and failure paths, observed through the locked state
 * shared inside LanServerState.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "lan/lan_commands.hpp"
#include "lan/lan_server_thread.hpp"
#include "lan/tests/raw_http_client.hpp"

namespace quorix_telu {
namespace {

using namespace std::chrono_literals;
using testing::Connection;

// Each test gets its own state over a new AppStateStore, so counts, tokens and codes never carry
// from one test to the next.
LanServerState fresh_state() { return LanServerState::create(AppStateStore::create()); }

// The reply must be present; an absent reply is dereferenced here, so callers only use it where a
// reply is expected.
nlohmann::json json_of(const std::optional<testing::Reply>& reply) { return nlohmann::json::parse(reply->body); }

// A started server on a free port, stopped at the end of each test.
class LanServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The PIN " 1234 " is accepted because it is stored trimmed, so the helpers below pair with
    // "1234". The returned status supplies the pair code that code() reads.
    port_ = testing::free_port();
    auto started = start_lan_server(" 1234 ", port_, state_);
    ASSERT_TRUE(started.ok()) << started.error();
    status_ = started.value();
  }
  // The result is ignored because some tests have already stopped the server or broken its locks.
  void TearDown() override { (void)stop_lan_server(state_); }

  std::optional<testing::Reply> get(const std::string& target, const std::string& headers = "") {
    return testing::exchange(port_, testing::get_request(target, headers));
  }
  std::optional<testing::Reply> pair(const std::string& body) {
    return testing::exchange(port_, testing::json_request("POST", "/api/lan/pair", body));
  }
  std::string code() const { return *status_.pair_code; }
  // Pairs with the correct code and PIN and returns the issued token. Each call replaces the
  // previous token.
  std::string pair_ok() {
    auto reply = pair(R"({"code":")" + code() + R"(","pin":"1234"})");
    EXPECT_EQ(reply->status, 200);
    return json_of(reply)["token"].get<std::string>();
  }
  std::string bearer(const std::string& token) { return "Authorization: Bearer " + token + "\r\n"; }

  LanServerState state_ = fresh_state();
  std::uint16_t port_ = 0;
  LanServerStatus status_;
};

TEST_F(LanServerTest, StartsWithCodeAndAddressesAndAnswersHealthAndDiagnostics) {
  EXPECT_TRUE(status_.enabled);
  EXPECT_FALSE(status_.starting);
  EXPECT_EQ(status_.port, port_);
  EXPECT_FALSE(status_.token_issued);
  EXPECT_FALSE(status_.last_error);
  ASSERT_TRUE(status_.pair_code);
  // The pair code is exactly six decimal digits.
  EXPECT_TRUE(std::regex_match(*status_.pair_code, std::regex("[0-9]{6}")));
  ASSERT_TRUE(status_.network_warning);
  // The address list may be empty, so the first-entry check only runs when there is one; when
  // present, lan_url mirrors that first entry.
  if (!status_.lan_urls.empty()) {
    EXPECT_EQ(status_.lan_url, status_.lan_urls.front().url);
  }

  // Health answers 200 whatever the query string or Authorization header, since it needs no
  // pairing.
  auto health = get("/api/lan/health?x=1", "Authorization: Basic nope\r\n");
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(health->header("content-type"), "application/json");
  EXPECT_EQ(health->body, R"({"ok":true,"service":"quorix-telu-lan"})");

  // Diagnostics answers even with a wrong token and gives exactly the status body built from the
  // current status.
  auto diagnostics = get("/api/lan/diagnostics", "Authorization: Bearer wrong\r\n");
  EXPECT_EQ(diagnostics->status, 200);
  EXPECT_EQ(diagnostics->body, lan_status_reply_body(get_lan_server_status(state_).value()));
  EXPECT_EQ(diagnostics->body.find("1234"), std::string::npos);  // the PIN is never sent

  // Unknown paths give 404, known paths with the wrong method give 405.
  EXPECT_EQ(get("/api/lan/nothing")->status, 404);
  EXPECT_EQ(get("/api/lan/pair")->status, 405);
  EXPECT_EQ(testing::exchange(port_, testing::json_request("POST", "/api/lan/health", "{}"))->status, 405);
}

TEST_F(LanServerTest, PairingGivesOneValidTokenAtATime) {
  // Before any pairing, /me refuses and bootstrap reports that pairing is needed.
  EXPECT_EQ(get("/api/lan/me")->status, 401);
  EXPECT_EQ(get("/api/lan/bootstrap")->body, R"({"requiresPairing":true,"tokenIssued":false})");

  const std::string first = pair_ok();
  // Tokens are 40 ASCII letters and digits.
  EXPECT_TRUE(std::regex_match(first, std::regex("[A-Za-z0-9]{40}")));
  EXPECT_TRUE(get_lan_server_status(state_).value().token_issued);
  EXPECT_EQ(get("/api/lan/bootstrap")->body, R"({"requiresPairing":false,"tokenIssued":true})");
  auto me = get("/api/lan/me", bearer(first));
  EXPECT_EQ(me->status, 200);
  EXPECT_EQ(me->body, R"({"authenticated":true})");

  // A failed attempt keeps the token; a new pairing replaces it.
  EXPECT_EQ(pair(R"({"code":")" + code() + R"(","pin":"9999"})")->status, 401);
  EXPECT_EQ(get("/api/lan/me", bearer(first))->status, 200);
  const std::string second = pair_ok();
  EXPECT_NE(first, second);
  EXPECT_EQ(get("/api/lan/me", bearer(first))->status, 401);
  EXPECT_EQ(get("/api/lan/me", bearer(second))->status, 200);
  // Pairing leaves the listed addresses unchanged.
  EXPECT_EQ(get_lan_server_status(state_).value().lan_urls.size(), status_.lan_urls.size());
}

// The header name and the "Bearer" scheme match in any case. Spaces and tabs after "Bearer " and
// trailing blanks are allowed, but a tab straight after the scheme is not. The token must match
// exactly, case included. With two Authorization headers only the first is read.
TEST_F(LanServerTest, BearerHeaderForms) {
  const std::string token = pair_ok();
  // Only the first letter found is flipped, so the token differs from the real one by case alone.
  std::string flipped = token;  // one letter in the other case
  for (char& ch : flipped) {
    if (!std::isalpha(static_cast<unsigned char>(ch))) continue;
    ch = static_cast<char>(std::isupper(static_cast<unsigned char>(ch)) ? std::tolower(ch) : std::toupper(ch));
    break;
  }
  const struct {
    std::string header;
    int status;
  } cases[] = {
      {"Authorization: Bearer " + token + "\r\n", 200},
      {"authorization: bearer " + token + "\r\n", 200},
      {"AUTHORIZATION: BEARER " + token + "\r\n", 200},
      {"Authorization: Bearer   \t" + token + " \t\r\n", 200},
      {"Authorization: Bearer\t" + token + "\r\n", 401},
      {"Authorization: Bearer\r\n", 401},
      {"Authorization: Bearer \r\n", 401},
      {"Authorization: Basic " + token + "\r\n", 401},
      {"Authorization: Bearerx " + token + "\r\n", 401},
      {"Authorization: Bearer " + flipped + "\r\n", 401},
      {"Authorization: Bearer " + token + "x\r\n", 401},
      {"Authorization: Bearer " + token + " \xC3\xA9\r\n", 401},
      {"Authorization: Bearer " + token + "\r\nAuthorization: Bearer nope\r\n", 200},
      {"Authorization: Bearer nope\r\nAuthorization: Bearer " + token + "\r\n", 401},
  };
  for (const auto& c : cases) EXPECT_EQ(get("/api/lan/me", c.header)->status, c.status) << c.header;
}

// Code and PIN are trimmed of Unicode blanks (tab, newline, U+00A0, U+3000), and a two-element
// array stands for {code, pin}. Extra fields and anything after the first value are ignored, but a
// space inside the code makes it wrong. Media type errors give 415, and a missing field, wrong
// type or repeated key gives 422. A three-element array, empty or cut-off text gives 400. A body
// of 2,097,153 bytes, one more than 2 MiB, gives 413.
TEST_F(LanServerTest, PairingBodies) {
  const std::string c = code();
  const std::string c1 = c.substr(0, 3), c2 = c.substr(3);
  const struct {
    std::string body;
    std::string content_type;
    int status;
    std::string prefix;
  } cases[] = {
      {R"({"code":" )" + c + R"(\t\n","pin":"\u00a01234\u3000"})", "application/json", 200, ""},
      {R"([")" + c + R"(","1234"])", "application/json", 200, ""},
      {R"({"code":")" + c + R"(","pin":"1234","extra":[1,{"x":null}]} trailing {)", "application/json; charset=utf-8",
       200, ""},
      {R"({"code":")" + c1 + " " + c2 + R"(","pin":"1234"})", "application/json", 401, ""},
      {R"({"code":")" + c + R"(","pin":"1234"})", "", 415, "Expected request with `Content-Type: application/json`"},
      {R"({"code":")" + c + R"(","pin":"1234"})", "text/plain", 415,
       "Expected request with `Content-Type: application/json`"},
      {R"({"code":")" + c + R"("})", "application/json", 422,
       "Failed to deserialize the JSON body into the target type: "},
      {R"({"code":")" + c + R"(","pin":1234})", "application/json", 422,
       "Failed to deserialize the JSON body into the target type: "},
      {R"({"code":")" + c + R"(","code":")" + c + R"(","pin":"1234"})", "application/json", 422,
       "Failed to deserialize the JSON body into the target type: "},
      {R"([")" + c + R"("])", "application/json", 422, "Failed to deserialize the JSON body into the target type: "},
      {R"("text")", "application/json", 422, "Failed to deserialize the JSON body into the target type: "},
      {R"([")" + c + R"(","1234","x"])", "application/json", 400, "Failed to parse the request body as JSON: "},
      // Elements are read in order: a wrong type is found before the extra element.
      {R"([1,"1234","x"])", "application/json", 422, "Failed to deserialize the JSON body into the target type: "},
      {R"([")" + c + R"(",1234,"x"])", "application/json", 422,
       "Failed to deserialize the JSON body into the target type: "},
      {"", "application/json", 400, "Failed to parse the request body as JSON: "},
      {R"({"code":")" + c, "application/json", 400, "Failed to parse the request body as JSON: "},
      {std::string(2'097'153, ' '), "application/json", 413,
       "Failed to buffer the request body: length limit exceeded"},
  };
  for (const auto& k : cases) {
    auto reply = testing::exchange(port_, testing::json_request("POST", "/api/lan/pair", k.body, k.content_type));
    ASSERT_TRUE(reply) << k.body.substr(0, 80);
    EXPECT_EQ(reply->status, k.status) << k.body.substr(0, 80);
    // Error bodies start with a fixed prefix, fit on one line and never repeat the code that was
    // sent.
    if (!k.prefix.empty()) {
      EXPECT_EQ(reply->body.rfind(k.prefix, 0), 0u) << reply->body;
      EXPECT_EQ(reply->body.find('\n'), std::string::npos);
      EXPECT_EQ(reply->body.find(c), std::string::npos) << "echoes the code: " << reply->body;
    }
  }
}

// After five wrong PINs even the right one is refused with 429 and an empty body, and Retry-After
// is between 1 and 30 seconds.
TEST_F(LanServerTest, RepeatedFailuresAreThrottled) {
  const std::string wrong = R"({"code":")" + code() + R"(","pin":"0000"})";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pair(wrong)->status, 401);
  auto refused = pair(R"({"code":")" + code() + R"(","pin":"1234"})");
  EXPECT_EQ(refused->status, 429);
  EXPECT_TRUE(refused->body.empty());
  const int retry = std::stoi(refused->header("retry-after").value_or(""));
  EXPECT_GE(retry, 1);
  EXPECT_LE(retry, 30);
  // The desktop's panel reads from the status that pairing is refused, and until when.
  const auto status = get_lan_server_status(state_).value();
  EXPECT_FALSE(status.token_issued);
  EXPECT_EQ(status.failed_pairings, 5u);
  ASSERT_TRUE(status.pairing_blocked_until);
  // pairing_blocked_until is in Unix milliseconds: later than now + 20,000 and no later than now +
  // 30,000, in line with the 30-second Retry-After bound.
  const std::uint64_t now = unix_millis_now();
  EXPECT_GT(*status.pairing_blocked_until, now + 20'000);
  EXPECT_LE(*status.pairing_blocked_until, now + 30'000);
  EXPECT_TRUE(lan_status_reply_body(status).ends_with(
      ",\"pairingBlockedUntil\":" + std::to_string(*status.pairing_blocked_until) + ",\"failedPairings\":5}"));

  // A restart resets the count.
  ASSERT_TRUE(stop_lan_server(state_).ok());
  // The same port is reused after stop, and status_ takes the new code so that pair_ok succeeds,
  // showing the failure count was reset.
  auto restarted = start_lan_server("1234", port_, state_);
  ASSERT_TRUE(restarted.ok()) << restarted.error();
  status_ = restarted.value();
  pair_ok();
}

// Wrong guesses sent all at once, each on its own connection: five are checked, every other
// one is refused unchecked.
TEST_F(LanServerTest, ABurstOfWrongGuessesGetsFiveChecked) {
  const std::string wrong = R"({"code":")" + code() + R"(","pin":"0000"})";
  std::vector<std::unique_ptr<Connection>> guesses;
  for (int i = 0; i < 60; ++i) guesses.push_back(std::make_unique<Connection>(port_));
  for (auto& g : guesses) ASSERT_TRUE(g->send(testing::json_request("POST", "/api/lan/pair", wrong)));
  int refused = 0;
  int checked = 0;
  for (auto& g : guesses) {
    const auto reply = g->read_reply(10s);
    ASSERT_TRUE(reply);
    if (reply->status == 429) ++refused;
    if (reply->status == 401) ++checked;
  }
  EXPECT_EQ(checked, 5);
  EXPECT_EQ(refused, 55);
  EXPECT_EQ(get_lan_server_status(state_).value().failed_pairings, 5u);
}

// A pairing replaces the token: streams opened with the old one end, and hear no more notices.
TEST_F(LanServerTest, APairingEndsTheStreamsOfTheTokenItReplaces) {
  // The first next() on each stream returns its opening event, which shows both ways of giving the
  // token are accepted.
  const std::string first = pair_ok();
  testing::EventStreamClient by_query(port_, "/api/lan/events?token=" + first);
  testing::EventStreamClient by_header(port_, "/api/lan/events", {{"Authorization", "Bearer " + first}});
  ASSERT_TRUE(by_query.next());
  ASSERT_TRUE(by_header.next());

  const std::string second = pair_ok();
  testing::EventStreamClient current(port_, "/api/lan/events?token=" + second);
  ASSERT_TRUE(current.next());
  // A document change announced on the store reaches the stream of the current token with its
  // reason text.
  announce_document_change(state_.store.changes, "desktop_save");
  const auto notice = current.next();
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->find("desktop_save"), std::string::npos);
  // Streams of the replaced token get nothing within two seconds and are found closed.
  for (auto* old : {&by_query, &by_header}) {
    EXPECT_FALSE(old->next(2s));
    EXPECT_TRUE(old->closed());
  }
  // A failed pairing changes no token: the current stream stays open.
  EXPECT_EQ(pair(R"({"code":")" + code() + R"(","pin":"9999"})")->status, 401);
  announce_document_change(state_.store.changes, "desktop_save");
  EXPECT_TRUE(current.next());
}

// Starting again while running returns the running server's status: same code, same port, and the
// existing token still works. The PIN is still checked, so a two-character PIN is refused even
// now.
TEST_F(LanServerTest, StartWhileRunningKeepsTheServerAndStopClearsEverything) {
  const std::string token = pair_ok();
  auto again = start_lan_server("5678", std::uint16_t(port_ + 1 == 0 ? 2000 : port_ + 1), state_);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value().pair_code, status_.pair_code);
  EXPECT_EQ(again.value().port, port_);
  EXPECT_EQ(get("/api/lan/me", bearer(token))->status, 200);
  EXPECT_EQ(start_lan_server("12", std::nullopt, state_).error(), "PIN must be at least 4 characters");

  // One connection sends nothing and one stops mid-header. Stop must not wait on either and must
  // return within five seconds.
  Connection idle(port_);
  ASSERT_TRUE(idle.connected());
  Connection half(port_);
  ASSERT_TRUE(half.send("GET /api/lan/health HTTP/1.1\r\nHo"));

  const auto began = std::chrono::steady_clock::now();
  auto stopped = stop_lan_server(state_);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
  ASSERT_TRUE(stopped.ok());
  const auto& s = stopped.value();
  // Stop clears every flag, address, code, warning and error, keeps the port and reports the host
  // as 0.0.0.0.
  EXPECT_FALSE(s.enabled || s.starting || s.token_issued);
  EXPECT_FALSE(s.lan_url || s.pair_code || s.network_warning || s.last_error);
  EXPECT_TRUE(s.lan_urls.empty());
  EXPECT_EQ(s.host, "0.0.0.0");
  EXPECT_EQ(s.port, port_);
  EXPECT_TRUE(idle.wait_closed());
  {
    // Code, PIN and token are all cleared from the auth state, unlike when the control is dropped.
    auto auth = state_.auth->lock();
    EXPECT_TRUE((*auth)->pair_code.empty() && (*auth)->pin.empty() && !(*auth)->token);
  }
  EXPECT_FALSE(Connection(port_).connected());

  // A restart draws a new code and the old token is gone.
  auto restarted = start_lan_server("1234", port_, state_);
  ASSERT_TRUE(restarted.ok()) << restarted.error();
  status_ = restarted.value();
  EXPECT_EQ(get("/api/lan/me", bearer(token))->status, 401);
}

// Three streams are opened and each has received its "connected" event before stop. Stop must
// return within five seconds and close each stream within two.
TEST_F(LanServerTest, StopEndsOpenEventStreamsPromptly) {
  const std::string token = pair_ok();
  std::vector<std::unique_ptr<Connection>> streams;
  for (int i = 0; i < 3; ++i) {
    streams.push_back(std::make_unique<Connection>(port_));
    ASSERT_TRUE(streams.back()->send(testing::get_request("/api/lan/events?token=" + token)));
    ASSERT_TRUE(
        streams.back()->read_until([](const std::string& d) { return d.find("connected") != std::string::npos; }));
  }
  const auto began = std::chrono::steady_clock::now();
  ASSERT_TRUE(stop_lan_server(state_).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
  for (auto& stream : streams) EXPECT_TRUE(stream->wait_closed(2s));
}

// 600 connections from one address that never finish their headers: that address gets its
// share of the places, and a second address is still served at once.
TEST_F(LanServerTest, AFloodFromOneAddressNeverKeepsAnotherOut) {
  const std::string unfinished = "GET /api/lan/health HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  std::vector<std::unique_ptr<Connection>> flood;
  for (int i = 0; i < 600; ++i) {
    flood.push_back(std::make_unique<Connection>(port_, "127.0.0.1"));
    ASSERT_TRUE(flood.back()->connected()) << i;
    flood.back()->send(unfinished);
  }
  // The flood's last connections were closed at once; its first ones stay held.
  EXPECT_TRUE(flood.back()->wait_closed(10s));
  // The first connection neither receives data nor is closed within 200 ms, so it is still held.
  EXPECT_FALSE(flood.front()->read_some(200ms) || flood.front()->closed());

  for (int i = 0; i < 2; ++i) {
    Connection c(port_, "127.0.0.2");
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(c.send(testing::get_request("/api/lan/health")));
    const auto reply = c.read_reply(10s);
    ASSERT_TRUE(reply) << "no answer for the second address";
    EXPECT_EQ(reply->status, 200);
  }
  // While the flood holds its share, a new connection from the same address gets no answer within
  // a second.
  Connection refused(port_, "127.0.0.1");
  refused.send(testing::get_request("/api/lan/health"));
  EXPECT_FALSE(refused.read_reply(1s));

  // Once the flood is gone, its address is served again.
  flood.clear();
  std::optional<testing::Reply> reply;
  // Places are freed as the server notices the closed connections. The loop retries up to 100
  // times, sleeping 20 ms after each miss, until the address is served again.
  for (int attempt = 0; attempt < 100 && !reply; ++attempt) {
    Connection c(port_, "127.0.0.1");
    if (c.send(testing::get_request("/api/lan/health"))) reply = c.read_reply(1s);
    if (!reply) std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
}

TEST(LanServerCommands, ChecksPinAndPort) {
  auto state = fresh_state();
  const struct {
    std::string pin;
    std::optional<std::uint16_t> port;
    std::string error;
  } refused[] = {
      {" 123 ", std::nullopt, "PIN must be at least 4 characters"},
      {"\xC3\xA9\xC3\xA9", std::nullopt, "PIN must be at least 4 characters"},
      {"\u3000\t12\u00a0", std::nullopt, "PIN must be at least 4 characters"},
      {"1234", 1023, "Port must be between 1024 and 65535"},
      {"1234", 0, "Port must be between 1024 and 65535"},
      {"12", 80, "PIN must be at least 4 characters"},
  };
  for (const auto& c : refused) {
    auto result = start_lan_server(c.pin, c.port, state);
    ASSERT_FALSE(result.ok()) << c.pin;
    EXPECT_EQ(result.error(), c.error);
  }
  // No refused start leaves the state marked as starting.
  EXPECT_FALSE(get_lan_server_status(state).value().starting);

  // Accepted PINs are stored trimmed, inner spaces kept, counted in characters.
  for (const std::string pin : {"  12 3  ", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"}) {
    auto started = start_lan_server(pin, testing::free_port(), state);
    ASSERT_TRUE(started.ok()) << started.error();
    {
      auto auth = state.auth->lock();
      EXPECT_EQ((*auth)->pin, pin == "  12 3  " ? "12 3" : pin);
    }
    ASSERT_TRUE(stop_lan_server(state).ok());
  }
}

// A listening socket on every interface holds the port, so the server's bind fails. The blocker is
// closed before the assertions so it is released even when one fails.
TEST(LanServerCommands, PortInUseFailsTheStartAndKeepsTheAddresses) {
  const std::uint16_t port = testing::free_port();
  const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(blocker, 1), 0);

  auto state = fresh_state();
  auto result = start_lan_server("1234", port, state);
  ::close(blocker);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Unable to start LAN server: Address already in use");
  const auto status = get_lan_server_status(state).value();
  // The status keeps the bare system message as last_error, and the warning and the requested
  // port. The command error adds its own prefix.
  EXPECT_EQ(status.last_error, "Address already in use");
  EXPECT_FALSE(status.enabled || status.starting || status.pair_code);
  EXPECT_TRUE(status.network_warning);
  EXPECT_EQ(status.port, port);
  {
    // A failed start leaves no control in the shared slot.
    auto control = state.control->lock();
    EXPECT_FALSE(**control);
  }
  // Stopping a server that never ran succeeds and clears the kept error.
  auto stopped = stop_lan_server(state);
  ASSERT_TRUE(stopped.ok());
  EXPECT_FALSE(stopped.value().last_error);
}

TEST(LanServerCommands, AThreadThatNeverReportsFailsTheStart) {
  // The hook that returns true keeps the server thread from reporting, so the start waits out its
  // timeout. Hooks are reset straight after the start, before any assertion can return early.
  set_lan_server_test_hooks({[] { return true; }});
  auto state = fresh_state();
  auto result = start_lan_server("1234", testing::free_port(), state);
  set_lan_server_test_hooks({});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Unable to start LAN server: startup timed out");
  const auto status = get_lan_server_status(state).value();
  EXPECT_EQ(status.last_error, "LAN server startup timed out");
  EXPECT_FALSE(status.enabled || status.starting || status.pair_code);
}

TEST(LanServerCommands, BrokenLocksBecomeErrorsAnd500s) {
  auto state = fresh_state();
  const std::uint16_t port = testing::free_port();
  ASSERT_TRUE(start_lan_server("1234", port, state).ok());
  // Breaking the status lock makes status reads fail and diagnostics answer 500. Health still
  // answers 200 because it reads no status.
  state.status->break_lock();
  EXPECT_EQ(get_lan_server_status(state).error(), "Unable to lock LAN status");
  EXPECT_EQ(testing::exchange(port, testing::get_request("/api/lan/diagnostics"))->status, 500);
  EXPECT_EQ(testing::exchange(port, testing::get_request("/api/lan/health"))->status, 200);
  // With the auth lock broken, every route that reads auth answers 500. Stop reports the auth lock
  // error even though the listener is already closed.
  state.auth->break_lock();
  EXPECT_EQ(testing::exchange(port, testing::get_request("/api/lan/bootstrap"))->status, 500);
  EXPECT_EQ(testing::exchange(port, testing::get_request("/api/lan/me", "Authorization: Bearer x\r\n"))->status, 500);
  EXPECT_EQ(stop_lan_server(state).error(), "Unable to lock LAN auth");
  // The server itself did stop.
  EXPECT_FALSE(Connection(port).connected());
}

// Taking the control out of its slot and releasing it ends the server thread on its own. The
// status then shows it disabled with no code, and the code is cleared from auth while the PIN is
// kept.
TEST(LanServerCommands, DroppingTheControlStopsTheServer) {
  auto state = fresh_state();
  const std::uint16_t port = testing::free_port();
  ASSERT_TRUE(start_lan_server("1234", port, state).ok());
  std::shared_ptr<LanServerControl> taken;
  {
    auto control = state.control->lock();
    taken = std::move(**control);
  }
  // The thread is moved out first so it can be joined after the control is released.
  std::thread worker = std::move(taken->thread);
  taken.reset();  // the sender goes with it
  worker.join();
  const auto status = get_lan_server_status(state).value();
  EXPECT_FALSE(status.enabled);
  EXPECT_FALSE(status.pair_code);
  EXPECT_TRUE(status.network_warning);
  auto auth = state.auth->lock();
  EXPECT_TRUE((*auth)->pair_code.empty());
  EXPECT_EQ((*auth)->pin, "1234");
}

}  // namespace
}  // namespace quorix_telu
