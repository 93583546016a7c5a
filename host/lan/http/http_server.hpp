#pragma once
// The HTTP/1.1 server under the LAN routes: a listener, one session per connection, all
// asynchronous on a multi-threaded io_context, so an open stream never holds a thread.
// Beast stays inside this room's listener, session and shared state (see beast.hpp).
//
// Every request must name this server in its Host (see host_check.hpp); others get 421.
//
// Limits: the request head must arrive within `header_timeout` of the connection going
// idle; bodies are read within `body_timeout`, and must keep coming meanwhile: one that brings
// fewer than `body_min_rate` bytes a second over a `body_rate_window` is cut, which gives its
// bytes back to the budget below; at most `max_connections` are open, and at
// most `max_connections_per_address` from any one client address (more are closed at once).
// Once seven eighths of the places are taken, each new connection closes, among those that
// never showed the router's credentials and wait for the client (a request head, or the rest
// of a body), the one that has waited longest since its last answer (or since it opened); one
// that showed them is never closed to make room.
// A body may hold kMaxCredentialedBodyBytes with the credentials, kMaxRequestBodyBytes
// without. Bodies are read only while their bytes fit a budget shared by all connections: one
// for requests that show the credentials, one for all others (503 when full). A body without
// the credentials up to `open_body_share` bytes is read from its connection's own share
// instead, so however many strangers hold bodies half-sent, a pairing still finds room.
//
// A request refused from its head (413, 503, ...) is answered at once with `Connection: close`;
// the server then stops sending and reads on what the client still sends (under the same
// rules, up to twice the largest body), so a client that sends its whole body before reading
// reads the refusal instead of meeting a reset.
//
// shutdown() stops accepting, closes idle connections, lets answers in progress finish, ends
// open streams, and force-closes whatever is left after `shutdown_grace`; run() then returns.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lan/http/http_refusals.hpp"
#include "lan/http/router.hpp"
#include "result.hpp"

namespace quorix_telu {

namespace http_detail {
struct HttpSharedState;
}

struct HttpServerOptions {
  unsigned threads = 0;  // 0: max(2, hardware threads)
  std::size_t max_connections = 512;
  std::size_t max_connections_per_address = 64;
  // Twice the largest body for requests with credentials, so one large save leaves room for
  // the others; once the largest body for all the others.
  std::size_t credentialed_body_budget = 2 * kMaxCredentialedBodyBytes;
  std::size_t open_body_budget = kMaxRequestBodyBytes;
  // A pairing is well under this; all connections' shares together are at most 2 MiB.
  std::size_t open_body_share = 4096;
  std::chrono::milliseconds header_timeout{30'000};
  std::chrono::milliseconds body_timeout{60'000};
  // A body slower than this (2 KiB/s, fewer than 16 KiB in 8 s) has stalled: the slowest Wi-Fi
  // link a phone keeps (1 Mbit/s) is sixty times faster, and at this rate a document of 3 MB
  // would take 25 minutes; the window outlasts a Wi-Fi roam or the retransmissions of a few lost
  // packets in a row (0.2 + 0.4 + ... + 3.2 s).
  std::size_t body_min_rate = 2048;
  std::chrono::milliseconds body_rate_window{8'000};
  // How often a body's progress is looked at, and the clock it is measured on (empty: the
  // steady clock; tests move one of their own).
  std::chrono::milliseconds body_rate_check{1'000};
  std::function<std::chrono::steady_clock::time_point()> body_clock;
  std::chrono::milliseconds write_timeout{60'000};
  std::chrono::milliseconds shutdown_grace{3'000};
};

class HttpServer {
 public:
  explicit HttpServer(Router router, HttpServerOptions options = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Opens the listening socket. The error is the platform's description (e.g. "Address
  // already in use").
  Result<void> listen(const std::string& address, std::uint16_t port);
  std::uint16_t port() const;

  // Serves on this thread and threads-1 more until shutdown() has run its course.
  void run();

  // Any thread, any time, more than once.
  void shutdown();

  std::size_t open_connections() const;

 private:
  std::unique_ptr<http_detail::HttpSharedState> state_;
};

}  // namespace quorix_telu
