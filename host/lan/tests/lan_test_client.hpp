#pragma once
// A tiny blocking HTTP client for tests: raw bytes out to 127.0.0.1, whole replies back.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace quorix_telu::testing {

struct Reply {
  int status = 0;
  std::multimap<std::string, std::string> headers;  // names lower-cased
  std::string body;
  bool complete = false;

  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

class Connection {
 public:
  explicit Connection(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

  bool send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Reads until `pred(buffer)` holds, the peer closes, or the time runs out.
  template <class Pred>
  bool read_until(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred(buffer_)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char chunk[65536];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) {
        peer_closed_ = true;
        return pred(buffer_);
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
  }

  // True once the peer has closed (reads what is left first).
  bool wait_closed(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    read_until([this](const std::string&) { return peer_closed_; }, limit);
    return peer_closed_;
  }

  // One whole reply (Content-Length or chunked), taken off the front of what was read.
  std::optional<Reply> read_reply(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    Reply reply;
    std::size_t consumed = 0;
    read_until([&](const std::string& data) { return parse(data, reply, consumed); }, limit);
    if (!reply.complete) return std::nullopt;
    buffer_.erase(0, consumed);
    return reply;
  }

  std::string& buffer() { return buffer_; }

  static bool parse(const std::string& data, Reply& reply, std::size_t& consumed) {
    const auto head_end = data.find("\r\n\r\n");
    if (head_end == std::string::npos) return false;
    reply = Reply{};
    std::size_t line_end = data.find("\r\n");
    reply.status = std::stoi(data.substr(9, 3));
    std::size_t pos = line_end + 2;
    while (pos < head_end) {
      const auto eol = data.find("\r\n", pos);
      const std::string line = data.substr(pos, eol - pos);
      const auto colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      reply.headers.emplace(name, value);
      pos = eol + 2;
    }
    std::size_t body_start = head_end + 4;
    if (reply.status / 100 == 1) {  // interim reply: no body
      reply.complete = true;
      consumed = body_start;
      return true;
    }
    if (reply.header("transfer-encoding") == "chunked") {
      std::size_t at = body_start;
      while (true) {
        const auto eol = data.find("\r\n", at);
        if (eol == std::string::npos) return false;
        const std::size_t size = std::stoul(data.substr(at, eol - at), nullptr, 16);
        if (data.size() < eol + 2 + size + 2) return false;
        reply.body.append(data, eol + 2, size);
        at = eol + 2 + size + 2;
        if (size == 0) break;
      }
      consumed = at;
    } else {
      const std::string length = reply.header("content-length");
      const std::size_t size = length.empty() ? 0 : std::stoul(length);
      if (data.size() < body_start + size) return false;
      reply.body = data.substr(body_start, size);
      consumed = body_start + size;
    }
    reply.complete = true;
    return true;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool peer_closed_ = false;
  std::string buffer_;
};

// One request on a fresh connection.
inline std::optional<Reply> exchange(std::uint16_t port, const std::string& request) {
  Connection c(port);
  if (!c.connected() || !c.send(request)) return std::nullopt;
  return c.read_reply();
}

inline std::string get_request(const std::string& target, const std::string& extra_headers = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: t\r\n" + extra_headers + "\r\n";
}

inline std::string json_request(const std::string& method, const std::string& target,
                                const std::string& body,
                                const std::string& content_type = "application/json",
                                const std::string& extra_headers = "") {
  std::string out = method + " " + target + " HTTP/1.1\r\nHost: t\r\n";
  if (!content_type.empty()) out += "Content-Type: " + content_type + "\r\n";
  out += extra_headers;
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return out;
}

// A port nobody listens on right now.
inline std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace quorix_telu::testing
