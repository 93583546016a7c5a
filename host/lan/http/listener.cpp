#include "lan/http/listener.hpp"

#include <chrono>
#include <memory>
#include <utility>

#include "lan/http/session.hpp"
#include "lan/http/shared_state.hpp"

namespace quorix_telu::http_detail {

Listener::Listener(HttpSharedState& state) : state_(state), acceptor_(net::make_strand(*state.ioc)) {}

Result<void> Listener::listen(const std::string& address, std::uint16_t port) {
  beast::error_code ec;
  const auto ip = net::ip::make_address(address, ec);
  if (ec) return Error{ec.message()};
  const tcp::endpoint endpoint(ip, port);
  acceptor_.open(endpoint.protocol(), ec);
  if (ec) return Error{ec.message()};
  // Lets a restart bind again while old connections linger in TIME_WAIT; a port that another
  // socket listens on is still refused.
  acceptor_.set_option(net::socket_base::reuse_address(true), ec);
  if (ec) return Error{ec.message()};
  acceptor_.bind(endpoint, ec);
  if (ec) {
    beast::error_code ignored;
    acceptor_.close(ignored);
    return Error{ec.message()};
  }
  acceptor_.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    beast::error_code ignored;
    acceptor_.close(ignored);
    return Error{ec.message()};
  }
  return success();
}

std::uint16_t Listener::port() const {
  beast::error_code ec;
  const auto endpoint = acceptor_.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

void Listener::start() {
  net::post(acceptor_.get_executor(), [this] { accept(); });
}

void Listener::close_soon() {
  net::post(acceptor_.get_executor(), [this] {
    beast::error_code ignored;
    acceptor_.close(ignored);
  });
}

void Listener::close() {
  beast::error_code ignored;
  acceptor_.close(ignored);
}

void Listener::accept() {
  acceptor_.async_accept(net::make_strand(*state_.ioc),
                         [this](beast::error_code ec, tcp::socket socket) { on_accept(ec, std::move(socket)); });
}

void Listener::on_accept(beast::error_code ec, tcp::socket socket) {
  if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
  if (ec) {
    // Out of descriptors or similar: try again shortly rather than spin.
    auto timer = std::make_shared<net::steady_timer>(acceptor_.get_executor(), std::chrono::milliseconds(50));
    timer->async_wait([this, timer](beast::error_code) {
      if (acceptor_.is_open()) accept();
    });
    return;
  }
  if (auto session = state_.admit(socket)) {
    // Nearly full: make room before the places run out, so that a phone with the token (or
    // about to show it) still finds one while strangers hold connections open.
    const auto& options = state_.options;
    if (state_.open_connections_now() > options.max_connections - options.max_connections / 8)
      state_.close_a_waiting_stranger(session.get());
    session->start();
  } else {
    beast::error_code ignored;
    socket.close(ignored);
  }
  accept();
}

}  // namespace quorix_telu::http_detail
