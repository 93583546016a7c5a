#pragma once
// A deliberately small blocking HTTP/1.1 client for tests: it writes the exact bytes asked
// for and hands back the status, headers and (de-chunked) body as received, so tests see
// the wire form rather than a library's reading of it. Loopback only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorix_telu::testing {

inline std::string lower(std::string text) {
  for (auto& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

struct HttpReply {
  int status = 0;
  std::multimap<std::string, std::string> headers;  // names lower-cased
  std::string body;

  std::optional<std::string> header(const std::string& name) const {
    auto it = headers.find(lower(name));
    if (it == headers.end()) return std::nullopt;
    return it->second;
  }
};

// A free TCP port on 127.0.0.1 at the time of the call.
inline std::uint16_t free_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) throw std::runtime_error("socket");
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd_);
      throw std::runtime_error("connect");
    }
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }

  void send_all(std::string_view data) {
    while (!data.empty()) {
      auto n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return;  // the server may refuse early and close; the reply still counts
      data.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Reads what arrives within `timeout`; false once the peer closed or nothing came.
  bool read_some(std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char buffer[65536];
    auto n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    received_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  // Waits until `ready` says the received bytes are complete, or `timeout` passes.
  template <class Pred>
  bool read_until(Pred ready, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ready(received_)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || closed_) return ready(received_);
      read_some(left);
    }
    return true;
  }

  void read_to_end(std::chrono::milliseconds timeout) {
    read_until([this](const std::string&) { return closed_; }, timeout);
  }

  std::string& received() { return received_; }
  bool closed() const { return closed_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool closed_ = false;
  std::string received_;
};

// Splits "HTTP/1.1 200 OK\r\nName: value\r\n...\r\n\r\n" off the front of `data`.
inline std::optional<HttpReply> take_head(std::string& data) {
  auto end = data.find("\r\n\r\n");
  if (end == std::string::npos) return std::nullopt;
  HttpReply reply;
  std::string_view head(data.data(), end);
  auto line_end = head.find("\r\n");
  auto status_line = head.substr(0, line_end);
  reply.status = std::stoi(std::string(status_line.substr(9, 3)));
  while (line_end != std::string_view::npos) {
    head.remove_prefix(line_end + 2);
    line_end = head.find("\r\n");
    auto line = head.substr(0, line_end);
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    auto value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    reply.headers.emplace(lower(std::string(line.substr(0, colon))), std::string(value));
  }
  data.erase(0, end + 4);
  return reply;
}

// Removes complete chunks from the front of `data` and appends their payload to `out`;
// answers true once the final zero-length chunk was seen.
inline bool take_chunks(std::string& data, std::string& out) {
  for (;;) {
    auto line_end = data.find("\r\n");
    if (line_end == std::string::npos) return false;
    auto size = std::stoul(data.substr(0, line_end), nullptr, 16);
    if (data.size() < line_end + 2 + size + 2) return false;
    out.append(data, line_end + 2, size);
    data.erase(0, line_end + 2 + size + 2);
    if (size == 0) return true;
  }
}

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

// One request on its own connection; the reply is read to the end.
inline HttpReply http_request(std::uint16_t port, const RequestSpec& spec,
                              std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  RawConnection conn(port);
  conn.send_all(request_bytes(spec));
  conn.read_to_end(timeout);
  auto& data = conn.received();
  auto reply = take_head(data);
  if (!reply) throw std::runtime_error("no reply head");
  auto encoding = reply->header("transfer-encoding");
  if (encoding && lower(*encoding) == "chunked") {
    take_chunks(data, reply->body);
  } else {
    reply->body = data;
  }
  return *reply;
}

}  // namespace quorix_telu::testing

namespace quorix_telu::testing {

// An open event stream: the reply head, then the body's messages one by one as they arrive.
class EventStreamClient {
 public:
  EventStreamClient(std::uint16_t port, const std::string& target,
                    std::vector<std::pair<std::string, std::string>> headers = {})
      : conn_(port) {
    std::string out = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
    out += "\r\n";
    conn_.send_all(out);
    conn_.read_until([](const std::string& data) { return data.find("\r\n\r\n") != std::string::npos; },
                     std::chrono::seconds(10));
    auto head = take_head(conn_.received());
    if (!head) throw std::runtime_error("no stream head");
    head_ = *head;
  }

  const HttpReply& head() const { return head_; }

  // The next message or comment block (up to and including its blank line), or nothing
  // when none arrives within `timeout`.
  std::optional<std::string> next(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      ended_ = take_chunks(conn_.received(), body_) || ended_;
      auto end = body_.find("\n\n");
      if (end != std::string::npos) {
        auto block = body_.substr(0, end + 2);
        body_.erase(0, end + 2);
        return block;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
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

  // Waits until some more of the body has arrived.
  bool receive_some(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return conn_.read_some(timeout);
  }

 private:
  RawConnection conn_;
  HttpReply head_;
  std::string body_;
  bool ended_ = false;
};

inline std::string sse_data(const std::string& block) {
  const std::string prefix = "event: state\ndata: ";
  if (block.rfind(prefix, 0) != 0) return {};
  return block.substr(prefix.size(), block.size() - prefix.size() - 2);
}

}  // namespace quorix_telu::testing
