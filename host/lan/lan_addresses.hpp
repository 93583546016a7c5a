#pragma once
// Which local addresses a phone should try: every usable IPv4 address of the machine plus
// the one the default route leaves from, scored (private Wi-Fi first), ranked and turned
// into the status's address list. Advice only: the server listens on every interface.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lan/lan_state.hpp"

namespace quorix_telu {

// One adapter address as the system lists it; `ipv4` in host byte order.
struct AdapterAddress {
  std::string interface_name;
  std::optional<std::uint32_t> ipv4;  // nothing for IPv6 and other families
};

struct LanCandidate {
  std::optional<std::string> interface_name;
  std::int32_t score = 0;
  std::uint32_t address = 0;
};

struct LanDiscovery {
  std::vector<LanUrl> lan_urls;
  std::optional<std::string> lan_url;
  std::string network_warning;
};

inline constexpr const char* kLanWarningFound =
    "Si le téléphone n'accède pas à ces liens, le réseau bloque peut-être la communication "
    "entre appareils (isolation AP/Guest).";
inline constexpr const char* kLanWarningNone =
    "Aucune adresse LAN détectée. Vérifiez la connexion Wi-Fi puis relancez le compagnon.";

bool is_skipped_ipv4(std::uint32_t address);
bool is_private_ipv4(std::uint32_t address);
std::int32_t interface_name_bonus(const std::string& name);
std::string ipv4_text(std::uint32_t address);

// The whole ranking, over what the system gave: pure, so it can be tested with any machine.
LanDiscovery rank_lan_addresses(const std::vector<AdapterAddress>& adapters, std::optional<std::uint32_t> default_route,
                                std::uint16_t port);

std::vector<LanUrl> build_lan_urls(std::vector<LanCandidate> ranked, std::uint16_t port);

// The system's side: getifaddrs and a connected (never sending) UDP socket.
std::vector<AdapterAddress> enumerate_adapter_addresses();
std::optional<std::uint32_t> probe_default_route_address();

LanDiscovery discover_lan_urls(std::uint16_t port);

}  // namespace quorix_telu
