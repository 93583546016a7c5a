// /api/lan/events through the real server on 127.0.0.1: the exact wire form, the token
// rules, keep-alive, lag and slow readers.

#include "lan/api/event_stream.hpp"

#include <fstream>
#include <optional>
#include <regex>
#include <vector>

#include "lan/tests/data_api_fixture.hpp"

namespace quorix_telu::testing {
namespace {

const std::regex kGreeting(R"(event: state\ndata: \{"at":[1-9][0-9]*,"type":"connected"\}\n\n)");
const std::regex kLagged(R"(event: state\ndata: \{"at":[1-9][0-9]*,"source":"lagged","type":"state_changed"\}\n\n)");
const std::string kKeepalive = ": keepalive\n\n";

std::vector<std::pair<std::string, std::string>> bearer() { return {{"Authorization", "Bearer " + kTestToken}}; }

// Streams opened while it lives measure their silence on the test's clock; the steady clock after.
struct KeepaliveOnClock {
  explicit KeepaliveOnClock(const std::shared_ptr<TestClock>& clock) {
    set_lan_keepalive({.interval = kLanKeepaliveInterval,
                       .clock = [clock] { return clock->now(); },
                       .check = std::chrono::milliseconds(5)});
  }
  ~KeepaliveOnClock() { set_lan_keepalive({}); }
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
  using namespace std::chrono_literals;
  auto clock = std::make_shared<TestClock>();
  KeepaliveOnClock on_clock(clock);
  DataServer server;
  EventStreamClient client(server.port, "/api/lan/events", bearer());
  ASSERT_TRUE(client.next());
  clock->advance(kLanKeepaliveInterval);
  EXPECT_EQ(client.next(), kKeepalive);
  clock->advance(kLanKeepaliveInterval);
  EXPECT_EQ(client.next(), kKeepalive);

  // Notices closer together than the interval leave no room for a comment: each restarts it,
  // though all of them together take far longer than the interval.
  for (int i = 0; i < 8; ++i) {
    clock->advance(kLanKeepaliveInterval - 1ms);
    ASSERT_TRUE(clock->wait_read()) << "the stream looks at the clock before the notice";
    announce_document_change(server.state.store.changes, "desktop_save");
    auto block = client.next();
    ASSERT_TRUE(block);
    EXPECT_NE(*block, kKeepalive);
  }
  clock->advance(kLanKeepaliveInterval);
  EXPECT_EQ(client.next(), kKeepalive);
}

// The most a socket on this machine holds for a reader that does not read: the largest send buffer
// the kernel gives a TCP connection, and the receive buffer it starts with (it grows only as the
// reader reads).
std::size_t unread_capacity() {
  struct Limits {
    std::size_t least = 0;
    std::size_t start = 0;
    std::size_t most = 0;
  };
  auto read_limits = [](const char* path) -> std::optional<Limits> {
    std::ifstream file(path);
    Limits limits;
    if (!(file >> limits.least >> limits.start >> limits.most)) return std::nullopt;
    return limits;
  };
  const auto send = read_limits("/proc/sys/net/ipv4/tcp_wmem");
  const auto receive = read_limits("/proc/sys/net/ipv4/tcp_rmem");
  if (!send || !receive) return std::size_t{64} * 1024 * 1024;
  return send->most + receive->start;
}

TEST(LanEvents, StreamThatFellBehindGetsALagNoticeAndStaysOpen) {
  constexpr std::size_t kCapacity = 4;
  DataServer server({.channel_capacity = kCapacity});
  EventStreamClient slow(server.port, "/api/lan/events", bearer());
  ASSERT_TRUE(slow.next());

  // While the client does not read, the stream is stuck in the large notices, more than the socket
  // can hold (each under the 4 MiB a stream may hold queued), and the small ones after them pile up
  // in a channel that keeps only the newest four: the stream falls behind. Where (in the server's
  // reading of the store's channel or in the stream's own), how many times, and how many notices
  // it took before depends on the threads and the kernel; what always holds is checked below.
  constexpr std::size_t kLargeSize = 3 * 1024 * 1024 + 512 * 1024;
  const std::size_t large_count = unread_capacity() / kLargeSize + 1;
  const std::string filler(kLargeSize, 'l');
  std::vector<std::string> small;
  for (int i = 0; i < 10; ++i) small.push_back("n" + std::to_string(i));
  const std::size_t sent_count = large_count + small.size();
  for (std::size_t i = 0; i < large_count; ++i) server.state.store.changes->send("L" + std::to_string(i) + filler);
  for (const auto& notice : small) server.state.store.changes->send(notice);

  // The place in the sending order of a notice that arrived whole, or nothing.
  auto place_of = [&](const std::string& data) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < small.size(); ++i) {
      if (data == small[i]) return large_count + i;
    }
    if (data.size() <= filler.size() || data.compare(data.size() - filler.size(), filler.size(), filler) != 0) {
      return std::nullopt;
    }
    const std::string head = data.substr(0, data.size() - filler.size());
    for (std::size_t i = 0; i < large_count; ++i) {
      if (head == "L" + std::to_string(i)) return i;
    }
    return std::nullopt;
  };
  auto is_lag_notice = [](const std::string& block) { return block.size() < 256 && std::regex_match(block, kLagged); };

  // Read until the last notice sent: every notice arrives whole, in order and once, and each skip
  // is announced where it happened, by a lag notice, which announces nothing else.
  std::size_t next_place = 0;
  std::size_t lag_notices = 0;
  bool lag_announced = false;
  while (next_place < sent_count) {
    auto block = slow.next(std::chrono::seconds(60));
    ASSERT_TRUE(block) << "the stream ended or stalled before the last notice";
    if (*block == kKeepalive) continue;
    if (is_lag_notice(*block)) {
      ++lag_notices;
      lag_announced = true;
      continue;
    }
    auto place = place_of(sse_data(*block));
    ASSERT_TRUE(place) << "a notice arrived changed: " << block->substr(0, 200);
    ASSERT_GE(*place, next_place) << "a notice arrived out of order or twice";
    EXPECT_EQ(lag_announced, *place > next_place)
        << "notices " << next_place << " to " << *place << " of " << sent_count;
    // The newest four are never dropped: nothing sent after them could push them out.
    if (*place + kCapacity > sent_count) {
      EXPECT_EQ(*place, next_place) << "one of the newest four was dropped";
    }
    next_place = *place + 1;
    lag_announced = false;
  }
  EXPECT_GE(lag_notices, 1u) << "the stream never fell behind";

  // And it stays open: the next notice arrives as it is.
  server.state.store.changes->send("after");
  std::optional<std::string> block;
  while ((block = slow.next(std::chrono::seconds(60))) && *block == kKeepalive) {
  }
  EXPECT_EQ(sse_data(block.value_or("")), "after");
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
