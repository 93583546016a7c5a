#pragma once
// Boost.Beast and Asio for the server's own files (listener, session, shared state); nothing
// outside this room includes it.

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace quorix_telu::http_detail {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

}  // namespace quorix_telu::http_detail
