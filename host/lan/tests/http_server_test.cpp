#include "lan/http/http_server.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>

#include "lan/http/http_refusals.hpp"
#include "lan_test_client.hpp"

namespace quorix_telu {
namespace {

using namespace std::chrono_literals;
using testing::Connection;

// A server on 127.0.0.1 with a few routes that show what the layer hands to handlers.
class HttpServerTest : public ::testing::Test {
 protected:
  // Routes are all added before the router is moved into the server; the server is then bound, and
  // only after that is the port read and the run thread started.
  void SetUp() override {
    Router router;
    router.add("GET", "/hello", RequestBody::none,
               [](const HttpExchangePtr& ex) { ex->respond(HttpResponse::json(R"({"hi":true})")); });
    router.add("PUT", "/hello", RequestBody::json,
               [](const HttpExchangePtr& ex) { ex->respond(HttpResponse::json(write_dump(ex->request()))); });
    router.add("GET", "/items/:itemId", RequestBody::none, [](const HttpExchangePtr& ex) {
      ex->respond(HttpResponse::text(200, ex->request().params.at("itemId")));
    });
    // The handler returns before any reply exists: a detached thread answers 20 ms later, holding
    // the exchange through its captured pointer. The pipelining and shutdown tests use this to
    // check order and grace.
    router.add("GET", "/later", RequestBody::none, [this](const HttpExchangePtr& ex) {
      {
        std::lock_guard lock(mutex_);
        ++later_started_;
        cv_.notify_all();
      }
      std::thread([ex] {
        std::this_thread::sleep_for(20ms);
        ex->respond(HttpResponse::text(200, "later"));
      }).detach();
    });
    router.add("GET", "/shared", RequestBody::none,
               [this](const HttpExchangePtr& ex) { ex->respond(HttpResponse::json(shared_text_)); });
    router.add("GET", "/large", RequestBody::none,
               [this](const HttpExchangePtr& ex) { ex->respond(HttpResponse::json(large_text_)); });
    // Never responds; the cases table expects a 500 for it, as for the route that throws.
    router.add("GET", "/forget", RequestBody::none, [](const HttpExchangePtr&) {});
    // Marked Access::token, so the credential check set below decides whether the body is read at
    // all.
    router.add(
        "PUT", "/private", RequestBody::json,
        [this](const HttpExchangePtr& ex) {
          ++private_bodies_;
          ex->respond(HttpResponse::json(R"({"ok":true})"));
        },
        Access::token);
    // Only the exact header value "Bearer good" gives Credentials{true, "good", {}}; anything else
    // gives the default. The connection-cap tests use this to tell members from strangers.
    router.set_credential_check([](const HttpRequest& r, Access) {
      const std::string* value = r.header("authorization");
      return value && *value == "Bearer good" ? Credentials{true, "good", {}} : Credentials{};
    });
    router.add("GET", "/throws", RequestBody::none, [](const HttpExchangePtr&) { throw std::runtime_error("boom"); });
    // Opens a chunked stream, counts its closing in streams_closed_ and keeps the stream so a test
    // can ask whether it is closed().
    router.add("GET", "/stream", RequestBody::none, [this](const HttpExchangePtr& ex) {
      auto stream = ex->start_stream(200, {{"content-type", "text/event-stream"}});
      stream->on_closed([this] {
        std::lock_guard lock(mutex_);
        ++streams_closed_;
        cv_.notify_all();
      });
      {
        std::lock_guard lock(mutex_);
        streams_.push_back(stream);
        cv_.notify_all();
      }
      // Static, because asio's buffer only points at the bytes; the text must outlive the
      // asynchronous write.
      static const std::string greeting = "data: hello\n\n";
      stream->write({boost::asio::buffer(greeting)}, [](bool) {});
    });
    // The cap tests rely on max_connections being 8; shutdown_grace of 1500 ms sits under the 3 s
    // the streaming test allows stop to take.
    HttpServerOptions options;
    options.threads = 2;
    options.max_connections = 8;
    options.shutdown_grace = 1500ms;
    server_ = std::make_unique<HttpServer>(std::move(router), options);
    // Port 0 lets the system pick a free port, read back just after.
    ASSERT_TRUE(server_->listen("127.0.0.1", 0).ok());
    port_ = server_->port();
    // run blocks this thread until shutdown.
    runner_ = std::thread([this] { server_->run(); });
  }

  void TearDown() override { stop(); }

  // Returns at once if already stopped, so a test that calls stop and then TearDown never joins
  // twice.
  void stop() {
    if (!runner_.joinable()) return;
    server_->shutdown();
    runner_.join();
  }

  // Echoes the parsed body re-serialized, so keys come out sorted: {"b":1,"a":[1.5]} becomes
  // {"a":[1.5],"b":1}. A duplicated key keeps its last value and adds " repeated": {"a":1,"a":2}
  // gives {"a":2} repeated.
  static std::string write_dump(const HttpRequest& r) {
    return r.json.dump() + (r.repeated_json_keys.empty() ? "" : " repeated");
  }

  // The predicate is checked under mutex_, the same lock the handlers take, so it sees their
  // counters consistently.
  template <class Pred>
  bool wait_for(Pred pred, std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, pred);
  }

  std::unique_ptr<HttpServer> server_;
  std::uint16_t port_ = 0;
  std::thread runner_;
  // Shared by pointer to const; the tests check it comes out whole in each reply and is still 300
  // 000 bytes afterwards.
  const std::shared_ptr<const std::string> shared_text_ =
      std::make_shared<const std::string>(std::string(300'000, 's'));
  // More than a client that does not read lets the server send.
  const std::shared_ptr<const std::string> large_text_ =
      std::make_shared<const std::string>(std::string(8 * 1024 * 1024, 'L'));
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<HttpBodyStreamPtr> streams_;
  int streams_closed_ = 0;
  int later_started_ = 0;
  // Atomic because the /private handler increments it on a server thread while tests read it
  // without the lock.
  std::atomic<int> private_bodies_{0};
};

TEST_F(HttpServerTest, RoutesAndRefusals) {
  // One byte over the body limit, so its PUT is refused with 413.
  const std::string big(kMaxRequestBodyBytes + 1, ' ');
  const struct {
    std::string request;
    int status;
    std::string body;
  } cases[] = {
      {testing::get_request("/hello"), 200, R"({"hi":true})"},
      {testing::get_request("/hello?x=1"), 200, R"({"hi":true})"},
      {testing::get_request("/nowhere"), 404, ""},
      {testing::get_request("/hello/"), 404, ""},
      {testing::get_request("/%68ello"), 404, ""},
      {testing::json_request("POST", "/hello", "{}"), 405, ""},
      {testing::get_request("/items/a%20b%C3%A9"), 200, "a b\xC3\xA9"},
      {testing::get_request("/items/100%"), 200, "100%"},
      {testing::get_request("/items/%FF"), 400, "Invalid URL: Invalid UTF-8 in `itemId`"},
      {testing::get_request("/items/"), 404, ""},
      {testing::json_request("PUT", "/hello", R"({"b":1,"a":[1.5]} tail)"), 200, R"({"a":[1.5],"b":1})"},
      {testing::json_request("PUT", "/hello", R"({"a":1,"a":2})"), 200, R"({"a":2} repeated)"},
      {testing::json_request("PUT", "/hello", "{}", "application/json; charset=utf-8"), 200, "{}"},
      {testing::json_request("PUT", "/hello", "{}", "Application/Problem+JSON"), 200, "{}"},
      {testing::json_request("PUT", "/hello", "{}", ""), 415, "Expected request with `Content-Type: application/json`"},
      {testing::json_request("PUT", "/hello", "{}", "text/plain"), 415,
       "Expected request with `Content-Type: application/json`"},
      {testing::json_request("PUT", "/hello", "{}", "application/jsonx"), 415,
       "Expected request with `Content-Type: application/json`"},
      {testing::json_request("PUT", "/hello", "", "application/json"), 400, ""},
      {testing::json_request("PUT", "/hello", "{\"a\":", "application/json"), 400, ""},
      {testing::json_request("PUT", "/hello", big), 413, "Failed to buffer the request body: length limit exceeded"},
      {"GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Bad: a\x7f"
       "b\r\n\r\n",
       400, ""},
      {testing::get_request("/forget"), 500, ""},
      {testing::get_request("/throws"), 500, ""},
      {testing::get_request("/later"), 200, "later"},
  };
  // Each case uses a fresh exchange, so a refusal that closes the connection cannot affect the
  // next case.
  for (const auto& c : cases) {
    const auto reply = testing::exchange(port_, c.request);
    ASSERT_TRUE(reply) << c.request.substr(0, 60);
    EXPECT_EQ(reply->status, c.status) << c.request.substr(0, 60);
    // For a JSON parse failure only the fixed prefix is compared, since the parser's own message
    // is not pinned down here.
    if (c.status == 400 && c.body.empty() && reply->header("content-type").value_or("").find("text/plain") == 0) {
      EXPECT_EQ(reply->body.rfind("Failed to parse the request body as JSON: ", 0), 0u) << reply->body;
    } else {
      EXPECT_EQ(reply->body, c.body) << c.request.substr(0, 60);
    }
    // Every refusal that carries text must say it is UTF-8 plain text.
    if (c.status >= 400 && !c.body.empty()) {
      EXPECT_EQ(reply->header("content-type"), "text/plain; charset=utf-8");
    }
  }
}

TEST_F(HttpServerTest, BodyOfExactlyTheLimitIsRead) {
  // Two quotes around limit − 2 letters make a JSON string of exactly kMaxRequestBodyBytes; the
  // echo has the same size because such a string re-serializes unchanged.
  std::string body = "\"" + std::string(kMaxRequestBodyBytes - 2, 'x') + "\"";
  const auto reply = testing::exchange(port_, testing::json_request("PUT", "/hello", body));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body.size(), body.size());
}

// A large body read in big pieces must leave a request pipelined behind it intact, and a
// shared reply body goes out whole, every time, and unchanged.
TEST_F(HttpServerTest, LargeBodyThenPipelinedRequestsAndSharedReplies) {
  std::string body = "\"" + std::string(kMaxRequestBodyBytes - 2, 'y') + "\"";
  Connection c(port_);
  // All four requests leave in one send, so the server must find the end of the large body and
  // keep the bytes after it for the next three.
  ASSERT_TRUE(c.send(testing::json_request("PUT", "/hello", body) + testing::get_request("/shared") +
                     testing::get_request("/shared") + testing::get_request("/items/z")));
  const auto put = c.read_reply(), first = c.read_reply(), second = c.read_reply(), last = c.read_reply();
  ASSERT_TRUE(put && first && second && last);
  EXPECT_EQ(put->status, 200);
  EXPECT_EQ(put->body.size(), body.size());
  EXPECT_EQ(first->body, *shared_text_);
  EXPECT_EQ(second->body, *shared_text_);
  EXPECT_EQ(last->body, "z");
  // The shared body is still its original size after being sent twice.
  EXPECT_EQ(shared_text_->size(), 300'000u);
}

// Clients that leave in the middle of a large reply, at every point of it (the reset reaching
// the server before, between and during its sends), neither end the program (a send to a closed
// connection raises SIGPIPE) nor keep the next client from its whole reply.
TEST_F(HttpServerTest, ClientsLeavingMidReplyLeaveTheServerServing) {
  // Client i leaves after receiving more than i × 4096 bytes, from any data at all up to about 116
  // KiB, so the reset reaches the server at varying points of its sends.
  for (int i = 0; i < 30; ++i) {
    Connection leaving(port_);
    ASSERT_TRUE(leaving.send(testing::get_request("/large") + testing::get_request("/large")));
    ASSERT_TRUE(leaving.read_until([i](const std::string& data) { return data.size() > std::size_t(i) * 4096; }));
    leaving.close();  // with unread bytes: a reset
  }
  // After the thirty resets, one client must still get an 8 MiB reply whole, followed by the
  // pipelined /hello.
  Connection staying(port_);
  ASSERT_TRUE(staying.send(testing::get_request("/large") + testing::get_request("/hello")));
  const auto large = staying.read_reply(), hello = staying.read_reply();
  ASSERT_TRUE(large && hello);
  EXPECT_EQ(large->body, *large_text_);
  EXPECT_EQ(hello->body, R"({"hi":true})");
}

TEST_F(HttpServerTest, ChunkedBodyOverTheLimitIs413) {
  Connection c(port_);
  ASSERT_TRUE(
      c.send("PUT /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
             "Transfer-Encoding: chunked\r\n\r\n"));
  // Three 1 MiB chunks, each with the size line "100000\r\n" in hex; together they pass the limit.
  // The loop stops sending once the server has refused and closed.
  const std::string piece(1 << 20, ' ');
  char size_line[32];
  std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
  for (int i = 0; i < 3; ++i)
    if (!c.send(size_line + piece + "\r\n")) break;
  const auto reply = c.read_reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 413);
  EXPECT_EQ(reply->body, "Failed to buffer the request body: length limit exceeded");
}

TEST_F(HttpServerTest, AnswersExpectContinueAndRefusesEarlyWithoutIt) {
  {
    Connection c(port_);
    ASSERT_TRUE(
        c.send("PUT /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
               "Content-Length: 7\r\nExpect: 100-continue\r\n\r\n"));
    // The interim 100 Continue is read as a reply of its own before the body is sent.
    const auto interim = c.read_reply(2s);
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->status, 100);
    ASSERT_TRUE(c.send("{\"a\":1}"));
    const auto reply = c.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, R"({"a":1})");
  }
  {
    // A refused body is never asked for: 415 before any 100 Continue, then the close.
    Connection c(port_);
    // The wrong content type is refused from the head alone, so the 3 000 000 announced bytes are
    // never asked for.
    ASSERT_TRUE(
        c.send("PUT /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
               "Content-Length: 3000000\r\nExpect: 100-continue\r\n\r\n"));
    const auto reply = c.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 415);
    EXPECT_EQ(reply->header("connection"), "close");
    EXPECT_TRUE(c.wait_closed());
  }
}

TEST_F(HttpServerTest, EarlyRefusalReachesAClientStillSendingItsBody) {
  Connection c(port_);
  ASSERT_TRUE(
      c.send("PUT /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
             "Content-Length: 3000000\r\n\r\n"));
  // The body is sent on another thread while this one reads, so the server can answer 413 before
  // the client has finished sending.
  std::thread sender([&] { c.send(std::string(3000000, ' ')); });
  const auto reply = c.read_reply();
  sender.join();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 413);
}

// GET /hello has no body to read and answers 200, the unknown path 404 and the POST 405; only the
// PUT that reads JSON checks the length and answers 413. In each case the unread body leaves the
// connection closed.
TEST_F(HttpServerTest, ABodyOverTheLimitIsRefusedOnlyWhereABodyIsRead) {
  const struct {
    std::string head;
    int status;
  } cases[] = {
      {"GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n", 200},
      {"POST /nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\n", 404},
      {"POST /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n", 405},
      {"PUT /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n", 413},
  };
  for (const auto& c : cases) {
    Connection conn(port_);
    ASSERT_TRUE(conn.send(c.head + "Content-Length: 3000000\r\n\r\n"));
    std::thread sender([&] { conn.send(std::string(3000000, ' ')); });
    const auto reply = conn.read_reply();
    sender.join();
    ASSERT_TRUE(reply) << c.head;
    EXPECT_EQ(reply->status, c.status) << c.head;
    EXPECT_EQ(reply->header("connection"), "close") << c.head;
  }
}

// /later answers 20 ms late, yet its reply must come first: replies go out in request order.
TEST_F(HttpServerTest, KeepsConnectionsAliveAndAnswersPipelinedRequestsInOrder) {
  Connection c(port_);
  ASSERT_TRUE(
      c.send(testing::get_request("/later") + testing::get_request("/hello") + testing::get_request("/items/x")));
  const auto a = c.read_reply(), b = c.read_reply(), d = c.read_reply();
  ASSERT_TRUE(a && b && d);
  EXPECT_EQ(a->body, "later");
  EXPECT_EQ(b->body, R"({"hi":true})");
  EXPECT_EQ(d->body, "x");
}

// The client closes when this block ends, and the server must notice and run the stream's
// on_closed.
TEST_F(HttpServerTest, StreamsEndWhenTheClientLeavesAndOnShutdown) {
  {
    Connection c(port_);
    ASSERT_TRUE(c.send(testing::get_request("/stream")));
    ASSERT_TRUE(c.read_until([](const std::string& d) { return d.find("data: hello\n\n") != std::string::npos; }));
    EXPECT_NE(c.buffer().find("chunked"), std::string::npos);
  }
  EXPECT_TRUE(wait_for([this] { return streams_closed_ == 1; }));
  {
    std::lock_guard lock(mutex_);
    EXPECT_TRUE(streams_.back()->closed());
  }

  Connection open_stream(port_);
  ASSERT_TRUE(open_stream.send(testing::get_request("/stream")));
  ASSERT_TRUE(wait_for([this] { return streams_.size() == 2; }));
  Connection idle(port_);
  ASSERT_TRUE(idle.connected());
  // Accepted, not just queued: a connection still in the listen queue at shutdown is the
  // kernel's to refuse once the server is gone.
  for (int i = 0; i < 500 && server_->open_connections() < 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(server_->open_connections(), 2u);

  // With a grace of 1500 ms, stop must still finish well within 3 s even though a stream is open.
  const auto started = std::chrono::steady_clock::now();
  stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  EXPECT_TRUE(open_stream.wait_closed());
  EXPECT_TRUE(idle.wait_closed());
  // The stream ended with its last chunk, so the client saw a complete reply.
  EXPECT_NE(open_stream.buffer().find("0\r\n\r\n"), std::string::npos);
  EXPECT_TRUE(wait_for([this] { return streams_closed_ == 2; }));
}

// The reply is due 20 ms after the handler starts; stop must wait for it instead of cutting the
// connection.
TEST_F(HttpServerTest, ShutdownLetsAnAnswerInProgressFinish) {
  Connection c(port_);
  ASSERT_TRUE(c.send(testing::get_request("/later")));
  ASSERT_TRUE(wait_for([this] { return later_started_ == 1; }));  // its reply comes 20 ms later
  stop();
  const auto reply = c.read_reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, "later");
}

// A page elsewhere may point a name of its own at this machine: only requests that name this
// server are answered, before anything else is looked at (the body of a PUT included).
TEST_F(HttpServerTest, AnswersOnlyRequestsThatNameThisServer) {
  const std::string port = std::to_string(port_);
  const struct {
    std::string head;  // the request line and its headers, without the final empty line
    bool answered;
  } cases[] = {
      {"GET /hello HTTP/1.1\r\nHost: 127.0.0.1", true},
      {"GET /hello HTTP/1.1\r\nHost: 127.0.0.1:" + port, true},
      {"GET /hello HTTP/1.1\r\nHost: localhost", true},
      {"GET /hello HTTP/1.1\r\nHost: LOCALHOST:" + port, true},
      {"GET /hello HTTP/1.1\r\nHost: [::ffff:127.0.0.1]:" + port, true},
      {"GET http://127.0.0.1:" + port + "/hello HTTP/1.1\r\nHost: localhost", true},
      {"GET /hello HTTP/1.1\r\nHost: rebound.example", false},
      {"GET /hello HTTP/1.1\r\nHost: rebound.example:" + port, false},
      {"GET /hello HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_ == 65535 ? 1 : port_ + 1), false},
      {"GET /hello HTTP/1.1\r\nHost: ", false},
      {"GET /hello HTTP/1.1", false},
      {"GET /hello HTTP/1.0", false},
      {"GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: rebound.example", false},
      {"GET http://rebound.example/hello HTTP/1.1\r\nHost: 127.0.0.1", false},
      {"PUT /hello HTTP/1.1\r\nHost: rebound.example\r\nContent-Type: application/json\r\nContent-Length: 100000",
       false},
  };
  for (const auto& c : cases) {
    Connection conn(port_);
    ASSERT_TRUE(conn.send(c.head + "\r\n\r\n"));
    const auto reply = conn.read_reply(5s);
    ASSERT_TRUE(reply) << c.head;
    if (c.answered) {
      EXPECT_EQ(reply->status, 200) << c.head;
    } else {
      EXPECT_EQ(reply->status, 421) << c.head;
      EXPECT_EQ(reply->body, "Misdirected request: the Host header does not name this server");
      // The close header is checked only for HTTP/1.1 requests.
      if (c.head.find("HTTP/1.1") != std::string::npos) {
        EXPECT_EQ(reply->header("connection"), "close") << c.head;
      }
    }
  }
}

// Connections that showed the credentials are never closed to make room: with all eight
// places theirs, a ninth connection is refused.
TEST_F(HttpServerTest, CapsOpenConnections) {
  // Eight clients that showed the credentials fill every place allowed by max_connections.
  std::vector<std::unique_ptr<Connection>> held;
  for (int i = 0; i < 8; ++i) {
    held.push_back(std::make_unique<Connection>(port_));
    ASSERT_TRUE(held.back()->send(testing::get_request("/hello", "Authorization: Bearer good\r\n")));
    ASSERT_TRUE(held.back()->read_reply());
  }
  Connection extra(port_);
  extra.send(testing::get_request("/hello"));
  EXPECT_FALSE(extra.read_reply(2s));
  // A zero-wait read that returns nothing and no close mean each held connection is still open and
  // idle.
  for (auto& c : held) EXPECT_FALSE(c->read_some(0ms) || c->closed());
  held.pop_back();
  // Once a slot is free, new connections are served again.
  std::optional<testing::Reply> reply;
  // Retries for up to a second (50 × 20 ms), since the server may notice the freed place only some
  // time after the close.
  for (int attempt = 0; attempt < 50 && !reply; ++attempt) {
    reply = testing::exchange(port_, testing::get_request("/hello"));
    if (!reply) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(reply);
}

// Once seven of the eight places are taken, a new connection closes the one that has waited
// longest for a request among those that never showed the credentials.
TEST_F(HttpServerTest, NearlyFullClosesTheLongestIdleStrangerFirst) {
  // The member and six strangers take seven places; the newcomer takes the eighth.
  Connection member(port_);
  ASSERT_TRUE(member.send(testing::get_request("/hello", "Authorization: Bearer good\r\n")));
  ASSERT_TRUE(member.read_reply());
  std::vector<std::unique_ptr<Connection>> strangers;
  for (int i = 0; i < 6; ++i) {
    strangers.push_back(std::make_unique<Connection>(port_));
    ASSERT_TRUE(strangers.back()->send(testing::get_request("/hello")));
    ASSERT_TRUE(strangers.back()->read_reply());
  }
  // The eighth place: the oldest stranger goes, the member older than it stays.
  Connection newcomer(port_);
  ASSERT_TRUE(newcomer.send(testing::get_request("/hello")));
  ASSERT_TRUE(newcomer.read_reply());
  EXPECT_TRUE(strangers.front()->wait_closed(2s));
  EXPECT_FALSE(member.read_some(200ms) || member.closed());
  for (std::size_t i = 1; i < strangers.size(); ++i) {
    strangers[i]->read_some(0ms);
    EXPECT_FALSE(strangers[i]->closed()) << i << " " << strangers[i]->buffer();
  }
  ASSERT_TRUE(member.send(testing::get_request("/hello")));
  EXPECT_TRUE(member.read_reply());
}

// Strangers who start a body and never finish it are closed to make room like idle ones, the
// one that has waited longest first; a connection that showed the credentials never is, even
// in the middle of its own body.
TEST_F(HttpServerTest, NearlyFullClosesAStrangerStuckInItsBodyButNeverAMember) {
  // Six characters of opening, 92 letters and two of closing make a 100-byte body; only its first
  // 10 bytes are sent, so each connection waits in the middle of its body.
  const std::string body = "{\"p\":\"" + std::string(100 - 8, 'x') + "\"}";
  // Each one's head is read (100 Continue) before the next one starts, so their order is known.
  auto start_body = [&](const std::string& target, const std::string& extra_headers) {
    auto c = std::make_unique<Connection>(port_);
    EXPECT_TRUE(c->send("PUT " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                        extra_headers + "Expect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\n\r\n"));
    const auto interim = c->read_reply(5s);
    EXPECT_TRUE(interim && interim->status == 100);
    EXPECT_TRUE(c->send(body.substr(0, 10)));
    return c;
  };
  // The member starts first, so it is older than every stranger and would be closed first if
  // membership did not protect it.
  auto member = start_body("/private", "Authorization: Bearer good\r\n");
  std::vector<std::unique_ptr<Connection>> strangers;
  for (int i = 0; i < 6; ++i) strangers.push_back(start_body("/hello", ""));

  // The eighth place: the oldest stranger goes, the member older than it stays.
  Connection newcomer(port_);
  ASSERT_TRUE(newcomer.send(testing::get_request("/hello")));
  ASSERT_TRUE(newcomer.read_reply());
  EXPECT_TRUE(strangers.front()->wait_closed(2s));
  for (std::size_t i = 1; i < strangers.size(); ++i) {
    strangers[i]->read_some(0ms);
    EXPECT_FALSE(strangers[i]->closed()) << i;
  }
  // The rest of the member's body completes its request; the handler runs exactly once.
  ASSERT_TRUE(member->send(body.substr(10)));
  const auto stored = member->read_reply();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, 200);
  EXPECT_EQ(private_bodies_, 1);
}

// A route that wants the credentials answers their absence before reading any of the body,
// also to a client that waits for "100 Continue".
TEST_F(HttpServerTest, TokenRouteRefusesBeforeTheBody) {
  // Both without and with Expect, the missing credentials get 401 and a close before any of the
  // million-byte body is read.
  for (const std::string expect : {"", "Expect: 100-continue\r\n"}) {
    Connection c(port_);
    ASSERT_TRUE(c.send("PUT /private HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + expect +
                       "Content-Length: 1000000\r\n\r\n"));
    const auto reply = c.read_reply(2s);
    ASSERT_TRUE(reply) << expect;
    EXPECT_EQ(reply->status, 401);
    EXPECT_EQ(reply->header("connection"), "close");
  }
  EXPECT_EQ(private_bodies_, 0);
  Connection member(port_);
  ASSERT_TRUE(
      member.send("PUT /private HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                  "Authorization: Bearer good\r\nContent-Length: 7\r\n\r\n{\"a\":1}"));
  const auto reply = member.read_reply(5s);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(private_bodies_, 1);
}

TEST(HttpServerListen, ReportsAPortInUse) {
  // The second server asks for the port the first one was given, so its bind fails with the
  // system's message.
  HttpServer first{Router{}};
  ASSERT_TRUE(first.listen("127.0.0.1", 0).ok());
  HttpServer second{Router{}};
  const auto taken = second.listen("127.0.0.1", first.port());
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error(), "Address already in use");
}

}  // namespace
}  // namespace quorix_telu
