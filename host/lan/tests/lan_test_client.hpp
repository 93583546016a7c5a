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

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace quorix_telu::testing {

inline std::string ascii_lower(std::string text) {
  for (auto& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

struct Reply {
  int status = 0;
  std::multimap<std::string, std::string> headers;  // names lower-cased
  std::string body;

  std::optional<std::string> header(const std::string& name) const {
    auto it = headers.find(ascii_lower(name));
    if (it == headers.end()) return std::nullopt;
    return it->second;
  }
};

// The head at the front of `data` ("HTTP/1.1 200 OK\r\nName: value\r\n...\r\n\r\n") and
// its size up to and including the blank line; nothing until all of it has arrived.
inline std::optional<Reply> parse_head(std::string_view data, std::size_t& head_size) {
  const auto end = data.find("\r\n\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  Reply reply;
  std::string_view head = data.substr(0, end);
  auto line_end = head.find("\r\n");
  reply.status = std::stoi(std::string(head.substr(9, 3)));
  while (line_end != std::string_view::npos) {
    head.remove_prefix(line_end + 2);
    line_end = head.find("\r\n");
    const auto line = head.substr(0, line_end);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    auto value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    reply.headers.emplace(ascii_lower(std::string(line.substr(0, colon))), std::string(value));
  }
  head_size = end + 4;
  return reply;
}

// Reads the complete chunks at the front of `data`, appending their payload to `out`;
// answers how many bytes they took, and sets `last` once the zero-length chunk was read.
inline std::size_t parse_chunks(std::string_view data, std::string& out, bool& last) {
  std::size_t at = 0;
  while (!last) {
    const auto line_end = data.find("\r\n", at);
    if (line_end == std::string_view::npos) break;
    const auto size = std::stoul(std::string(data.substr(at, line_end - at)), nullptr, 16);
    if (data.size() < line_end + 2 + size + 2) break;
    out.append(data.substr(line_end + 2, size));
    at = line_end + 2 + size + 2;
    last = size == 0;
  }
  return at;
}

inline bool is_chunked(const Reply& reply) {
  const auto encoding = reply.header("transfer-encoding");
  return encoding && ascii_lower(*encoding) == "chunked";
}

// One whole reply at the front of `data` (interim, Content-Length or chunked) and the bytes
// it took; nothing until all of it has arrived.
inline std::optional<Reply> parse_reply(std::string_view data, std::size_t& consumed) {
  std::size_t head_size = 0;
  auto reply = parse_head(data, head_size);
  if (!reply) return std::nullopt;
  if (reply->status / 100 == 1) {  // interim reply: no body
    consumed = head_size;
    return reply;
  }
  if (is_chunked(*reply)) {
    bool last = false;
    const auto taken = parse_chunks(data.substr(head_size), reply->body, last);
    if (!last) return std::nullopt;
    consumed = head_size + taken;
    return reply;
  }
  const auto length = reply->header("content-length");
  const std::size_t size = length ? std::stoul(*length) : 0;
  if (data.size() < head_size + size) return std::nullopt;
  reply->body = std::string(data.substr(head_size, size));
  consumed = head_size + size;
  return reply;
}

// Splits a reply head off the front of `data`.
inline std::optional<Reply> take_head(std::string& data) {
  std::size_t head_size = 0;
  auto reply = parse_head(data, head_size);
  if (reply) data.erase(0, head_size);
  return reply;
}

// Removes complete chunks from the front of `data` and appends their payload to `out`;
// answers true once the final zero-length chunk was seen.
inline bool take_chunks(std::string& data, std::string& out) {
  bool last = false;
  data.erase(0, parse_chunks(data, out, last));
  return last;
}

class Connection {
 public:
  // To 127.0.0.1, from `from` (any loopback address: 127.0.0.2 plays a second client).
  explicit Connection(std::uint16_t port, const char* from = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    if (::inet_pton(AF_INET, from, &source.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
      return;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Connection() { close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool connected() const { return connected_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void shutdown_write() { ::shutdown(fd_, SHUT_WR); }

  // False once the peer stops taking bytes (a server may refuse early and close; the reply
  // it sent first still counts).
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads what arrives within `limit`; false once the peer closed or nothing came.
  bool read_some(std::chrono::milliseconds limit) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  // Reads until `ready(buffer)` holds, the peer closes, or the time runs out.
  template <class Pred>
  bool read_until(Pred ready, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready(buffer_)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || closed_) return ready(buffer_);
      read_some(left);
    }
    return true;
  }

  // True once the peer has closed (reads what is left first).
  bool wait_closed(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    read_until([this](const std::string&) { return closed_; }, limit);
    return closed_;
  }

  // One whole reply, taken off the front of what was read.
  std::optional<Reply> read_reply(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::optional<Reply> reply;
    std::size_t consumed = 0;
    read_until([&](const std::string& data) { return (reply = parse_reply(data, consumed)).has_value(); }, limit);
    if (reply) buffer_.erase(0, consumed);
    return reply;
  }

  // What was read and not yet taken.
  std::string& buffer() { return buffer_; }
  bool closed() const { return closed_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string buffer_;
};

// One request on a fresh connection.
inline std::optional<Reply> exchange(std::uint16_t port, const std::string& request) {
  Connection c(port);
  if (!c.connected() || !c.send(request)) return std::nullopt;
  return c.read_reply();
}

inline std::string get_request(const std::string& target, const std::string& extra_headers = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra_headers + "\r\n";
}

inline std::string json_request(const std::string& method, const std::string& target, const std::string& body,
                                const std::string& content_type = "application/json",
                                const std::string& extra_headers = "") {
  std::string out = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!content_type.empty()) out += "Content-Type: " + content_type + "\r\n";
  out += extra_headers;
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return out;
}

// A port nobody listens on right now, below the range the kernel hands out to outgoing
// connections. A port from that range (what binding port 0 gives) can be taken by any test's client
// socket between this check and the server's own bind, which then fails with "Address already in
// use" on a busy machine. The check binds without SO_REUSEADDR, so a port still in TIME_WAIT is
// passed over too.
inline std::uint16_t free_port() {
  int outgoing_low = 32768;
  if (std::ifstream range{"/proc/sys/net/ipv4/ip_local_port_range"}; !(range >> outgoing_low)) outgoing_low = 32768;
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> pick(20000, std::max(20001, outgoing_low - 1));
  for (;;) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<std::uint16_t>(pick(random)));
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (free) return ntohs(addr.sin_port);
  }
}

}  // namespace quorix_telu::testing
