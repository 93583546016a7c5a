#include "lan/http/host_check.hpp"

#include <string>

#include "text/ascii.hpp"

namespace quorix_telu {
namespace {

namespace ip = boost::asio::ip;

// IPv4-mapped IPv6 addresses stand for their IPv4 address.
ip::address plain(const ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, address.to_v6());
  return address;
}

struct HostParts {
  std::string_view name;
  bool bracketed = false;
  std::string_view port;  // empty when none was given
  bool ok = false;
};

HostParts split_host(std::string_view host) {
  HostParts out;
  std::string_view rest;
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return out;
    out.name = host.substr(1, close - 1);
    out.bracketed = true;
    rest = host.substr(close + 1);
  } else {
    const auto colon = host.find(':');
    out.name = host.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : host.substr(colon);
  }
  if (!rest.empty()) {
    // Anything after the name must be ':' and at least one more character, so "[::1]x" and "host:"
    // are refused.
    if (rest.front() != ':' || rest.size() == 1) return out;
    out.port = rest.substr(1);
  }
  out.ok = !out.name.empty();
  return out;
}

}  // namespace

bool host_names_this_server(std::string_view host, const ip::address& local_address, std::uint16_t local_port) {
  const HostParts parts = split_host(host);
  if (!parts.ok) return false;
  if (!parts.port.empty() && parts.port != std::to_string(local_port)) return false;
  if (!parts.bracketed && (ascii::iequals(parts.name, "localhost") || parts.name == "127.0.0.1")) return true;

  boost::system::error_code ec;
  const std::string literal(parts.name);
  // Bracketed names are parsed only as IPv6 and bare names only as IPv4, so any DNS name other
  // than localhost fails here.
  const ip::address named =
      parts.bracketed ? ip::address(ip::make_address_v6(literal, ec)) : ip::address(ip::make_address_v4(literal, ec));
  if (ec) return false;
  return plain(named) == plain(local_address);
}

}  // namespace quorix_telu
