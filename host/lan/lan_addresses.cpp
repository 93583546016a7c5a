/*
 * Gathers the machine's IPv4 addresses from getifaddrs, and the source address the kernel picks
 * toward an outside host, then scores and ranks them into the status's URL list.
 * rank_lan_addresses does all the choosing and touches no system call. It gives a private address
 * 100 and any other 60, adds the adapter-name bonus, and adds the default-route address at 95 or
 * 70 with no name. It then sorts by score, keeps the best-scored entry for each address, and marks
 * the first as primary. Addresses stay in host byte order until ipv4_text turns them into dotted
 * text.
 */
#include "lan/lan_addresses.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "text/utf8.hpp"

namespace quorix_telu {
namespace {

bool in_block(std::uint32_t address, std::uint32_t base, int prefix) {
  const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t(0) << (32 - prefix);
  return (address & mask) == (base & mask);
}

constexpr std::uint32_t ip(unsigned a, unsigned b, unsigned c, unsigned d) {
  return (a << 24) | (b << 16) | (c << 8) | d;
}

std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

bool contains_any(const std::string& text, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return text.find(w) != std::string::npos; });
}

bool starts_with_any(const std::string& text, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return text.rfind(w, 0) == 0; });
}

}  // namespace

bool is_skipped_ipv4(std::uint32_t address) {
  return in_block(address, ip(127, 0, 0, 0), 8) || address == 0 || address == 0xFFFFFFFFu ||
         in_block(address, ip(224, 0, 0, 0), 4) || in_block(address, ip(169, 254, 0, 0), 16);
}

bool is_private_ipv4(std::uint32_t address) {
  return in_block(address, ip(10, 0, 0, 0), 8) || in_block(address, ip(172, 16, 0, 0), 12) ||
         in_block(address, ip(192, 168, 0, 0), 16);
}

// The adapter-name keywords, with Linux's names as equivalents ("wlp2s0" is Wi-Fi, "enp3s0"
// and "eth0" Ethernet, bridges, tunnels and container links virtual).
std::int32_t interface_name_bonus(const std::string& name) {
  const std::string n = ascii_lower(name);
  // The order of the tests matters. "vethernet" must be caught before the "ethernet" test, which
  // would otherwise give it +25. Example: "vEthernet (WSL)" lowercases to "vethernet (wsl)" and
  // gets -20; "wlp2s0" gets 35.
  if (contains_any(n, {"wi-fi", "wifi", "wlan"}) || starts_with_any(n, {"wl"})) return 35;
  if (contains_any(n, {"vethernet"})) return -20;
  if (contains_any(n, {"ethernet", "local area"}) || starts_with_any(n, {"en", "eth"})) return 25;
  if (contains_any(n, {"virtual", "hyper-v"}) ||
      starts_with_any(n, {"docker", "br-", "virbr", "veth", "vmnet", "vboxnet", "tun", "tap", "zt", "tailscale"}))
    return -20;
  return 0;
}

std::string ipv4_text(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::vector<LanUrl> build_lan_urls(std::vector<LanCandidate> ranked, std::uint16_t port) {
  std::vector<LanUrl> out;
  out.reserve(ranked.size());
  for (auto& candidate : ranked) {
    LanUrl entry;
    entry.host = ipv4_text(candidate.address);
    entry.url = "http://" + entry.host + ":" + std::to_string(port);
    entry.interface_name = std::move(candidate.interface_name);
    // Each entry whose address equals the first one is primary; after the de-duplication in
    // rank_lan_addresses that is only the first. Moving the name out of the front entry leaves its
    // address intact.
    entry.is_primary = candidate.address == ranked.front().address;
    out.push_back(std::move(entry));
  }
  return out;
}

LanDiscovery rank_lan_addresses(const std::vector<AdapterAddress>& adapters, std::optional<std::uint32_t> default_route,
                                std::uint16_t port) {
  std::vector<LanCandidate> candidates;
  for (const auto& adapter : adapters) {
    if (!adapter.ipv4 || is_skipped_ipv4(*adapter.ipv4)) continue;
    // Example scores: private Wi-Fi 135, private Ethernet 125, private virtual adapter 80, public
    // Wi-Fi 95.
    const std::int32_t base = is_private_ipv4(*adapter.ipv4) ? 100 : 60;
    candidates.push_back({adapter.interface_name, base + interface_name_bonus(adapter.interface_name), *adapter.ipv4});
  }
  // The route address often repeats an adapter's address. The higher score keeps it, so a private
  // virtual adapter (80) loses to the nameless route entry (95).
  if (default_route && !is_skipped_ipv4(*default_route))
    candidates.push_back({std::nullopt, is_private_ipv4(*default_route) ? 95 : 70, *default_route});

  // A stable sort keeps equal scores in listing order: adapters in system order, then the route
  // entry.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const LanCandidate& a, const LanCandidate& b) { return a.score > b.score; });
  std::vector<LanCandidate> kept;
  // Since the list is sorted, the first entry kept for an address is its best-scored one.
  for (auto& candidate : candidates) {
    const bool seen =
        std::any_of(kept.begin(), kept.end(), [&](const LanCandidate& k) { return k.address == candidate.address; });
    if (!seen) kept.push_back(std::move(candidate));
  }

  LanDiscovery out;
  out.lan_urls = build_lan_urls(std::move(kept), port);
  for (const auto& entry : out.lan_urls)
    if (entry.is_primary) {
      out.lan_url = entry.url;
      break;
    }
  if (!out.lan_url && !out.lan_urls.empty()) out.lan_url = out.lan_urls.front().url;
  out.network_warning = out.lan_urls.empty() ? kLanWarningNone : kLanWarningFound;
  return out;
}

std::vector<AdapterAddress> enumerate_adapter_addresses() {
  std::vector<AdapterAddress> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    if (it->ifa_addr == nullptr || it->ifa_name == nullptr) continue;
    const int family = it->ifa_addr->sa_family;
    // IPv6 entries are kept with no ipv4 and are skipped when ranking.
    if (family != AF_INET && family != AF_INET6) continue;
    const std::string name(it->ifa_name);
    if (!utf8::is_valid(name)) continue;  // a name that is not text cannot be shown
    AdapterAddress entry{name, std::nullopt};
    // ntohl gives the host byte order every other function here expects.
    if (family == AF_INET) entry.ipv4 = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr);
    out.push_back(std::move(entry));
  }
  // Names were copied into strings above, so nothing refers to the list once it is freed. The
  // early return above has no list to free.
  freeifaddrs(list);
  return out;
}

std::optional<std::uint32_t> probe_default_route_address() {
  // SOCK_CLOEXEC keeps the descriptor out of any child process started meanwhile.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::optional<std::uint32_t> result;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  // Connecting a UDP socket only picks the route; nothing is sent.
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(80);
  // Any destination outside the LAN makes the kernel choose the default route's source address.
  remote.sin_addr.s_addr = htonl(ip(1, 1, 1, 1));
  sockaddr_in found{};
  socklen_t found_len = sizeof found;
  // getsockname reports the local address that connect chose. The chain stops at the first failing
  // call, leaving the result empty, and the descriptor is closed on every path.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
      ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&found), &found_len) == 0 && found.sin_family == AF_INET) {
    const std::uint32_t address = ntohl(found.sin_addr.s_addr);
    if (!is_skipped_ipv4(address)) result = address;
  }
  ::close(fd);
  return result;
}

LanDiscovery discover_lan_urls(std::uint16_t port) {
  return rank_lan_addresses(enumerate_adapter_addresses(), probe_default_route_address(), port);
}

}  // namespace quorix_telu
