// /api/lan/events through the real server on 127.0.0.1: the exact wire form, the token
// rules, keep-alive, lag and slow readers.

#include "lan/api/event_stream.hpp"

#include <algorithm>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include "lan/tests/data_api_fixture.hpp"

namespace quorix_telu::testing {
namespace {

const std::regex kGreeting(R"(event: state\ndata: \{"at":[1-9][0-9]*,"type":"connected"\}\n\n)");
const std::regex kLagged(R"(event: state\ndata: \{"at":[1-9][0-9]*,"source":"lagged","type":"state_changed"\}\n\n)");
const std::string kKeepalive = ": keepalive\n\n";

std::vector<std::pair<std::string, std::string>> bearer() { return {{"Authorization", "Bearer " + kTestToken}}; }

// Restores the keep-alive interval a test shortened.
struct KeepaliveInterval {
  explicit KeepaliveInterval(std::chrono::milliseconds interval) { set_lan_keepalive_interval(interval); }
  ~KeepaliveInterval() { set_lan_keepalive_interval(kLanKeepaliveInterval); }
};

std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The text the next notice will carry, as seen by a subscriber of our own.
std::string sent_text(LanEventReceiver& receiver) {
  auto got = receiver.try_recv();
  return got.status == LanEventReceiver::Status::message ? *got.message : std::string{};
}

TEST(LanEvents, SendsGreetingThenEveryNoticeVerbatimToEveryStream) {
  DataServer server;
  EventStreamClient first(server.port, "/api/lan/events", bearer());
  EXPECT_EQ(first.head().status, 200);
  EXPECT_EQ(first.head().header("content-type"), "text/event-stream");
  EXPECT_EQ(first.head().header("cache-control"), "no-cache");
  auto greeting = first.next();
  ASSERT_TRUE(greeting);
  EXPECT_TRUE(std::regex_match(*greeting, kGreeting)) << *greeting;

  EventStreamClient second(server.port, "/api/lan/events?token=" + kTestToken);
  ASSERT_TRUE(second.next());  // its own greeting

  auto witness = server.state.store.changes->subscribe();
  server.desktop_write(R"({"from":"desktop"})");
  auto desktop_notice = sent_text(witness);
  EXPECT_NE(desktop_notice.find("\"source\":\"desktop_save\""), std::string::npos);
  EXPECT_EQ(first.next(), "event: state\ndata: " + desktop_notice + "\n\n");
  EXPECT_EQ(second.next(), "event: state\ndata: " + desktop_notice + "\n\n");

  ASSERT_EQ(server.put_state(R"({"from":"phone"})").status, 200);
  auto phone_notice = sent_text(witness);
  EXPECT_NE(phone_notice.find("\"source\":\"lan_put\""), std::string::npos);
  EXPECT_EQ(first.next(), "event: state\ndata: " + phone_notice + "\n\n");
  EXPECT_EQ(second.next(), "event: state\ndata: " + phone_notice + "\n\n");
}

TEST(LanEvents, TokenFromQueryOrHeader) {
  struct Case {
    const char* name;
    std::string query;
    bool header;
    int status;
  };
  std::string upper = kTestToken;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Case cases[] = {
      {"nothing", "", false, 401},
      {"query token", "?token=" + kTestToken, false, 200},
      {"query token among others", "?a=1&token=" + kTestToken + "&b", false, 200},
      {"spaces around, encoded", "?token=%20" + kTestToken + "+", false, 200},
      {"empty query token, header", "?token=", true, 200},
      {"empty query token alone", "?token=", false, 401},
      {"blank query token alone", "?token=+%20", false, 401},
      {"other case", "?token=" + upper, false, 401},
      {"wrong query token, right header", "?token=wrong", true, 200},
      {"token twice", "?token=" + kTestToken + "&token=" + kTestToken, true, 400},
  };
  DataServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventStreamClient client(server.port, "/api/lan/events" + c.query, c.header ? bearer() : decltype(bearer()){});
    EXPECT_EQ(client.head().status, c.status);
  }
  // The refusal text of a repeated parameter.
  auto twice = http_request(server.port, {"GET", "/api/lan/events?token=a&token=b", {}, std::nullopt});
  EXPECT_EQ(twice.status, 400);
  EXPECT_EQ(twice.body, "Failed to deserialize query string: duplicate field `token`");
}

TEST(LanEvents, NoTokenHeldRefusesEveryStream) {
  DataServer server({.paired = false});
  EventStreamClient by_query(server.port, "/api/lan/events?token=" + kTestToken);
  EXPECT_EQ(by_query.head().status, 401);
  EventStreamClient by_header(server.port, "/api/lan/events", bearer());
  EXPECT_EQ(by_header.head().status, 401);
}

TEST(LanEvents, KeepaliveFillsSilenceAndEachMessageRestartsIt) {
  KeepaliveInterval interval(std::chrono::milliseconds(400));
  DataServer server;
  EventStreamClient client(server.port, "/api/lan/events", bearer());
  ASSERT_TRUE(client.next());
  EXPECT_EQ(client.next(), kKeepalive);
  EXPECT_EQ(client.next(), kKeepalive);

  // Notices closer together than the interval leave no room for a comment.
  for (int i = 0; i < 8; ++i) {
    announce_document_change(server.state.store.changes, "desktop_save");
    auto block = client.next();
    ASSERT_TRUE(block);
    EXPECT_NE(*block, kKeepalive);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(client.next(), kKeepalive);
}

TEST(LanEvents, StreamThatFellBehindGetsALagNoticeAndStaysOpen) {
  DataServer server({.channel_capacity = 4});
  EventStreamClient slow(server.port, "/api/lan/events", bearer());
  ASSERT_TRUE(slow.next());

  // Two large notices are more than the socket buffers take at once, so while the client
  // does not read, the ten notices after them pile up in the channel, which keeps only the
  // newest four. How many large ones the stream took before that (none, one or both) depends
  // on the threads and the kernel's buffers; those it took arrive whole. It may fall behind
  // more than once, but each time it says so and skips to the oldest kept.
  const std::string large(3 * 1024 * 1024 + 512 * 1024, 'l');
  server.state.store.changes->send(large);
  server.state.store.changes->send(large);
  for (int i = 0; i < 10; ++i) server.state.store.changes->send("n" + std::to_string(i));

  std::optional<std::string> block;
  int large_ones = 0;
  while ((block = slow.next(std::chrono::seconds(30))) && block->size() > large.size()) {
    EXPECT_TRUE(sse_data(*block) == large) << "a large notice arrived changed";
    ++large_ones;
  }
  EXPECT_LE(large_ones, 2);
  ASSERT_TRUE(block);
  EXPECT_TRUE(std::regex_match(*block, kLagged)) << block->substr(0, 200);

  // Then only small notices and lag notices, in order, ending with the newest four.
  std::vector<std::string> small;
  while ((block = slow.next(std::chrono::seconds(2)))) {
    if (std::regex_match(*block, kLagged)) continue;
    small.push_back(sse_data(*block));
  }
  ASSERT_GE(small.size(), 4u);
  EXPECT_TRUE(std::is_sorted(small.begin(), small.end())) << ::testing::PrintToString(small);
  EXPECT_EQ(std::vector<std::string>(small.end() - 4, small.end()), (std::vector<std::string>{"n6", "n7", "n8", "n9"}));

  server.state.store.changes->send("after");
  EXPECT_EQ(sse_data(slow.next().value_or("")), "after");
}

TEST(LanEventsReliability, StalledReaderNeitherHoldsUpOthersNorGrowsWithoutBound) {
  // The stalled reader must outlive the whole run however slow the machine is (the server drops
  // a reader whose write has waited for the write timeout).
  DataServerOptions options{.channel_capacity = 16};
  options.http.write_timeout = std::chrono::minutes(30);
  DataServer server(options);
  EventStreamClient stalled(server.port, "/api/lan/events", bearer());
  ASSERT_TRUE(stalled.next());
  stalled.stall();
  EventStreamClient live(server.port, "/api/lan/events", bearer());
  ASSERT_TRUE(live.next());

  // The stalled client stops reading while ~200 MB of notices go by; the live one must see
  // each of them promptly, and the stalled one can at most be one notice plus the channel's
  // sixteen behind.
  const auto resident_before = resident_bytes();
  const std::string chunk(1024 * 1024, 'c');
  for (int i = 0; i < 200; ++i) {
    server.state.store.changes->send(chunk + std::to_string(i));
    auto block = live.next();
    ASSERT_TRUE(block) << i;
    EXPECT_EQ(sse_data(*block), chunk + std::to_string(i));
  }
  // The window and the document preparer follow the store's channel; the streams follow what the
  // preparer passes on.
  EXPECT_EQ(server.state.store.changes->receiver_count(), 2u);
  EXPECT_LT(resident_bytes(), resident_before + 120u * 1024 * 1024);
}

}  // namespace
}  // namespace quorix_telu::testing
