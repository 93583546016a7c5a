#pragma once
// Whole requests on their own connection, and open event streams, over the blocking test
// client.

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lan/tests/lan_test_client.hpp"

namespace quorix_telu::testing {

struct RequestSpec {
  std::string method = "GET";
  std::string target = "/";
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
};

inline std::string request_bytes(const RequestSpec& spec) {
  std::string out = spec.method + " " + spec.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& [name, value] : spec.headers) out += name + ": " + value + "\r\n";
  if (spec.body) out += "Content-Length: " + std::to_string(spec.body->size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  if (spec.body) out += *spec.body;
  return out;
}

// One request on its own connection; the reply is read to the end, so a body without a
// length is whatever came before the close.
inline Reply http_request(std::uint16_t port, const RequestSpec& spec,
                          std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  Connection conn(port);
  if (!conn.connected()) throw std::runtime_error("connect");
  conn.send(request_bytes(spec));
  conn.wait_closed(timeout);
  auto& data = conn.buffer();
  auto reply = take_head(data);
  if (!reply) throw std::runtime_error("no reply head");
  if (is_chunked(*reply)) {
    take_chunks(data, reply->body);
  } else {
    reply->body = data;
  }
  return *reply;
}

// An open event stream: the reply head, then the body's messages one by one as they arrive.
class EventStreamClient {
 public:
  EventStreamClient(std::uint16_t port, const std::string& target,
                    std::vector<std::pair<std::string, std::string>> headers = {})
      : conn_(port) {
    if (!conn_.connected()) throw std::runtime_error("connect");
    std::string out = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
    out += "\r\n";
    conn_.send(out);
    conn_.read_until([](const std::string& data) { return data.find("\r\n\r\n") != std::string::npos; });
    auto head = take_head(conn_.buffer());
    if (!head) throw std::runtime_error("no stream head");
    head_ = *head;
  }

  const Reply& head() const { return head_; }

  // The next message or comment block (up to and including its blank line), or nothing
  // when none arrives within `timeout`.
  std::optional<std::string> next(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      ended_ = take_chunks(conn_.buffer(), body_) || ended_;
      auto end = body_.find("\n\n");
      if (end != std::string::npos) {
        auto block = body_.substr(0, end + 2);
        body_.erase(0, end + 2);
        return block;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || conn_.closed() || ended_) return std::nullopt;
      conn_.read_some(left);
    }
  }

  // Stops reading for good: the socket's receive buffer is made small so the server's
  // writes back up quickly.
  void stall() {
    int small = 1024;
    ::setsockopt(conn_.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  }

  bool closed() const { return conn_.closed() || ended_; }

 private:
  Connection conn_;
  Reply head_;
  std::string body_;
  bool ended_ = false;
};

inline std::string sse_data(const std::string& block) {
  const std::string prefix = "event: state\ndata: ";
  if (block.rfind(prefix, 0) != 0) return {};
  return block.substr(prefix.size(), block.size() - prefix.size() - 2);
}

}  // namespace quorix_telu::testing
