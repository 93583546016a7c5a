#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "lan/api/pair_throttle.hpp"
#include "lan/api/pairing_secrets.hpp"
#include "lan/http/host_check.hpp"
#include "lan/lan_addresses.hpp"

namespace quorix_telu {
namespace {

constexpr std::uint32_t ip(unsigned a, unsigned b, unsigned c, unsigned d) {
  return (a << 24) | (b << 16) | (c << 8) | d;
}

TEST(LanAddresses, NameBonuses) {
  const struct {
    const char* name;
    int bonus;
  } cases[] = {
      {"Wi-Fi", 35},
      {"WLAN 2", 35},
      {"wlp2s0", 35},
      {"Intel WiFi virtual", 35},
      {"vEthernet (WSL)", -20},
      {"Ethernet 3", 25},
      {"Local Area Connection", 25},
      {"enp3s0", 25},
      {"eth0", 25},
      {"VirtualBox Host-Only", -20},
      {"Hyper-V Switch", -20},
      {"docker0", -20},
      {"br-1a2b", -20},
      {"virbr0", -20},
      {"veth12ab", -20},
      {"vmnet8", -20},
      {"vboxnet0", -20},
      {"tun0", -20},
      {"tap0", -20},
      {"zt7nnig26", -20},
      {"tailscale0", -20},
      {"lo", 0},
      {"W\xC4\xB0"
       "FI",
       0},  // a keyword spelled with a non-ASCII capital does not fold
  };
  for (const auto& c : cases) EXPECT_EQ(interface_name_bonus(c.name), c.bonus) << c.name;
}

TEST(LanAddresses, SkippedAndPrivateBlocks) {
  for (auto a : {ip(127, 0, 0, 1), ip(0, 0, 0, 0), ip(255, 255, 255, 255), ip(224, 0, 0, 1), ip(239, 1, 2, 3),
                 ip(169, 254, 1, 1)})
    EXPECT_TRUE(is_skipped_ipv4(a)) << ipv4_text(a);
  for (auto a : {ip(10, 0, 0, 1), ip(172, 16, 0, 1), ip(172, 31, 255, 1), ip(192, 168, 1, 2)})
    EXPECT_TRUE(is_private_ipv4(a)) << ipv4_text(a);
  for (auto a : {ip(172, 32, 0, 1), ip(100, 64, 0, 1), ip(8, 8, 8, 8), ip(192, 169, 0, 1)})
    EXPECT_FALSE(is_private_ipv4(a) || is_skipped_ipv4(a)) << ipv4_text(a);
}

struct Expected {
  std::string host;
  std::optional<std::string> name;
};

void expect_list(const LanDiscovery& found, const std::vector<Expected>& want) {
  ASSERT_EQ(found.lan_urls.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(found.lan_urls[i].host, want[i].host) << i;
    EXPECT_EQ(found.lan_urls[i].interface_name, want[i].name) << i;
    EXPECT_EQ(found.lan_urls[i].is_primary, i == 0);
    EXPECT_EQ(found.lan_urls[i].url, "http://" + want[i].host + ":8787");
  }
  if (want.empty()) {
    EXPECT_FALSE(found.lan_url);
    EXPECT_EQ(found.network_warning, kLanWarningNone);
  } else {
    EXPECT_EQ(found.lan_url, found.lan_urls.front().url);
    EXPECT_EQ(found.network_warning, kLanWarningFound);
  }
}

TEST(LanAddresses, Ranking) {
  const auto v6 = std::optional<std::uint32_t>{};
  // Only loopback, link-local and IPv6, no route: nothing to offer.
  expect_list(
      rank_lan_addresses({{"lo", ip(127, 0, 0, 1)}, {"eth0", ip(169, 254, 3, 4)}, {"eth0", v6}}, std::nullopt, 8787),
      {});
  // Wi-Fi (135) before Ethernet (125); the probe finding the Wi-Fi address adds nothing.
  expect_list(
      rank_lan_addresses({{"Ethernet", ip(192, 168, 1, 5)}, {"Wi-Fi", ip(192, 168, 1, 9)}}, ip(192, 168, 1, 9), 8787),
      {{"192.168.1.9", "Wi-Fi"}, {"192.168.1.5", "Ethernet"}});
  // The probe (95) beats an adapter scoring 80 with the same address and keeps no name.
  expect_list(rank_lan_addresses({{"vEthernet (Default)", ip(172, 20, 0, 1)}}, ip(172, 20, 0, 1), 8787),
              {{"172.20.0.1", std::nullopt}});
  // Equal scores keep the system's order; the probe comes after enumerated ones of its score.
  expect_list(rank_lan_addresses({{"a", ip(10, 0, 0, 2)}, {"b", ip(10, 0, 0, 1)}}, std::nullopt, 8787),
              {{"10.0.0.2", "a"}, {"10.0.0.1", "b"}});
  expect_list(rank_lan_addresses({{"x", ip(100, 64, 0, 1)}, {"Hyper-V", ip(100, 64, 0, 2)}}, ip(8, 8, 4, 4), 8787),
              {{"8.8.4.4", std::nullopt}, {"100.64.0.1", "x"}, {"100.64.0.2", "Hyper-V"}});
  // A public address on Wi-Fi (95) ties with a private probe (95): the adapter comes first.
  expect_list(rank_lan_addresses({{"wlan0", ip(100, 70, 1, 1)}}, ip(192, 168, 0, 3), 8787),
              {{"100.70.1.1", "wlan0"}, {"192.168.0.3", std::nullopt}});
}

TEST(LanAddresses, DiscoveryOnThisMachineKeepsTheRules) {
  const auto found = discover_lan_urls(8787);
  std::set<std::string> hosts;
  for (const auto& entry : found.lan_urls) {
    EXPECT_TRUE(hosts.insert(entry.host).second) << "duplicate " << entry.host;
    EXPECT_NE(entry.host.rfind("127.", 0), 0u);
  }
  if (!found.lan_urls.empty()) {
    EXPECT_EQ(found.lan_url, found.lan_urls.front().url);
  }
}

TEST(LanRandom, CodesAndTokensHaveTheirForm) {
  std::set<std::string> tokens;
  std::array<int, 10> first_digit{};
  for (int i = 0; i < 2000; ++i) {
    const auto code = new_pair_code();
    ASSERT_TRUE(std::regex_match(code, std::regex("[0-9]{6}"))) << code;
    ++first_digit[static_cast<std::size_t>(code[0] - '0')];
    const auto token = new_lan_token();
    ASSERT_TRUE(std::regex_match(token, std::regex("[A-Za-z0-9]{40}"))) << token;
    tokens.insert(token);
  }
  EXPECT_EQ(tokens.size(), 2000u);
  for (int count : first_digit) EXPECT_GT(count, 100);  // leading zeros included, roughly even
}

// The throttle on a clock the test moves.
struct ThrottleOnFakeClock {
  PairThrottle::Clock::time_point now = PairThrottle::Clock::time_point{} + std::chrono::hours(1);
  PairThrottle throttle{[this] { return now; }};

  PairThrottle::Outcome guess(PairThrottle::Check verdict = PairThrottle::Check::mismatched) {
    return throttle.attempt([verdict] { return verdict; });
  }
  // Five wrong guesses in a row: the length of the block the fifth began.
  std::chrono::milliseconds fail_five_times() {
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(guess().block_began);
    return guess().block_began.value_or(std::chrono::milliseconds(-1));
  }
};

TEST(PairThrottle, BlocksAfterFiveFailuresForThirtySeconds) {
  using Kind = PairThrottle::Outcome::Kind;
  ThrottleOnFakeClock t;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t.guess().kind, Kind::mismatched);
  EXPECT_EQ(t.guess(PairThrottle::Check::matched).kind, Kind::matched);  // a success starts the count again
  EXPECT_EQ(t.fail_five_times(), std::chrono::seconds(30));
  // Refused without being evaluated, even with the right code and PIN.
  auto refused = t.guess(PairThrottle::Check::matched);
  EXPECT_EQ(refused.kind, Kind::blocked);
  EXPECT_EQ(refused.retry_after, std::chrono::seconds(30));
  t.now += std::chrono::milliseconds(29'500);
  EXPECT_EQ(t.guess().retry_after, std::chrono::seconds(1));
  t.now += std::chrono::milliseconds(500);
  EXPECT_EQ(t.guess().kind, Kind::mismatched);
  EXPECT_EQ(t.guess().failures_total, 11u);  // blocked attempts are not failures
}

TEST(PairThrottle, BlocksWithinTheHourDoubleUpToFifteenMinutes) {
  using namespace std::chrono_literals;
  ThrottleOnFakeClock t;
  const std::chrono::milliseconds expected[] = {30s, 60s, 120s, 240s, 480s, 900s, 900s};
  for (const auto length : expected) {
    EXPECT_EQ(t.fail_five_times(), length);
    EXPECT_EQ(t.guess().kind, PairThrottle::Outcome::Kind::blocked);
    t.now += length + 59min;  // still within the hour after this block's end
  }
  // A success does not undo the doubling: only an hour without a block does.
  EXPECT_EQ(t.guess(PairThrottle::Check::matched).kind, PairThrottle::Outcome::Kind::matched);
  EXPECT_EQ(t.fail_five_times(), 900s);
  t.now += 900s + 1h;
  EXPECT_EQ(t.fail_five_times(), 30s);
}

// Each guess takes a moment to check, as the real one does behind the pairing data's lock:
// however many arrive together, the sixth is refused, never evaluated.
TEST(PairThrottle, ParallelGuessesNeverGetASixthEvaluated) {
  PairThrottle throttle;
  std::atomic<int> evaluated{0};
  std::atomic<int> blocked{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> guessers;
  for (int i = 0; i < 480; ++i) {
    guessers.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      const auto outcome = throttle.attempt([&] {
        ++evaluated;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        return PairThrottle::Check::mismatched;
      });
      if (outcome.kind == PairThrottle::Outcome::Kind::blocked) ++blocked;
    });
  }
  go.store(true);
  for (auto& g : guessers) g.join();
  EXPECT_EQ(evaluated.load(), PairThrottle::kMaxFailures);
  EXPECT_EQ(blocked.load(), 480 - PairThrottle::kMaxFailures);
}

TEST(HostCheck, OnlyThisServersOwnNamesPass) {
  const auto lan = boost::asio::ip::make_address("192.168.1.5");
  const auto loopback6 = boost::asio::ip::make_address("::1");
  const struct {
    const char* host;
    const boost::asio::ip::address* local;
    bool passes;
  } cases[] = {
      {"192.168.1.5", &lan, true},
      {"192.168.1.5:8787", &lan, true},
      {"localhost", &lan, true},
      {"LocalHost:8787", &lan, true},
      {"127.0.0.1", &lan, true},
      {"127.0.0.1:8787", &lan, true},
      {"[::ffff:192.168.1.5]:8787", &lan, true},  // the IPv4-mapped literal of the same address
      {"[::ffff:c0a8:105]", &lan, true},
      {"[::1]", &loopback6, true},
      {"[0:0::1]:8787", &loopback6, true},
      // A name the client chose, another address or port, malformed forms.
      {"rebound.example", &lan, false},
      {"rebound.example:8787", &lan, false},
      {"localhost.", &lan, false},
      {"sub.localhost", &lan, false},
      {"192.168.1.6", &lan, false},
      {"127.0.0.2", &lan, false},
      {"[::1]", &lan, false},
      {"192.168.1.5:8788", &lan, false},
      {"localhost:80", &lan, false},
      {"192.168.1.5:08787", &lan, false},
      {"192.168.1.5:", &lan, false},
      {"192.168.001.005", &lan, false},
      {"3232235781", &lan, false},
      {"[192.168.1.5]", &lan, false},
      {"::ffff:192.168.1.5", &lan, false},
      {"[::ffff:192.168.1.5", &lan, false},
      {"", &lan, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host_names_this_server(c.host, *c.local, 8787), c.passes) << c.host;
  }
}

}  // namespace
}  // namespace quorix_telu
