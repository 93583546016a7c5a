#pragma once
// Which `Host` a request may name. A web page elsewhere on the network can point a name of
// its own at this machine (DNS rebinding) and then drive the API from the user's browser;
// its requests carry that name. So a request is answered only when its Host names this
// server: the address the client reached it at, `localhost` or `127.0.0.1`, each with or
// without the port the server listens on.

#include <cstdint>
#include <string_view>

#include <boost/asio/ip/address.hpp>

namespace quorix_telu {

// `local_address` and `local_port`: the connection's own end. An IP literal counts in any
// form that reads as that address: an IPv6 literal in brackets, the IPv4-mapped form of an
// IPv4 address ("[::ffff:192.168.1.5]") included. Names compare without regard to case.
bool host_names_this_server(std::string_view host, const boost::asio::ip::address& local_address,
                            std::uint16_t local_port);

}  // namespace quorix_telu
