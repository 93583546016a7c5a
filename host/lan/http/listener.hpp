#pragma once
// The listening socket: opens the port, then accepts connections, each a session of its own
// when a place is free for it.

#include <cstdint>
#include <string>

#include "lan/http/beast.hpp"
#include "result.hpp"

namespace quorix_telu::http_detail {

struct HttpSharedState;

class Listener {
 public:
  // The acceptor runs on a strand of the state's io_context.
  explicit Listener(HttpSharedState& state);

  // The error is the platform's description (e.g. "Address already in use").
  Result<void> listen(const std::string& address, std::uint16_t port);
  std::uint16_t port() const;
  bool is_open() const { return acceptor_.is_open(); }

  // Accepts on the acceptor's strand until closed.
  void start();
  // On the acceptor's strand; connections still waiting in the listen queue are refused.
  void close_soon();
  // Only once no thread runs the io_context.
  void close();

 private:
  void accept();
  void on_accept(beast::error_code ec, tcp::socket socket);

  HttpSharedState& state_;
  tcp::acceptor acceptor_;
};

}  // namespace quorix_telu::http_detail
