// Fuzzes what a client controls: raw bytes sent to the LAN server (request head, body,
// routes, JSON bodies) and the JSON reader and writer on their own.
//
// The server runs once for the whole run on 127.0.0.1, over a temporary database, with a
// token held so that protected routes are reached too ("Bearer FuzzToken..." in the seeds).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "lan/api/routes.hpp"
#include "lan/http/http_server.hpp"
#include "lan/json/json_reader.hpp"
#include "lan/json/json_writer.hpp"
#include "lan/json/sorted_json_text.hpp"
#include "lan/json/stored_json.hpp"
#include "lan/lan_state.hpp"
#include "store/state_db.hpp"

namespace {

using namespace quorix_telu;

constexpr const char* kToken = "FuzzToken0000000000000000000000000000000";

// Kept for the whole run (and reachable, so the leak checker does not count them).
LanServerState* g_state = nullptr;
HttpServer* g_server = nullptr;

std::uint16_t start_server() {
  const auto dir = std::filesystem::temp_directory_path() / ("qt-lan-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto db = dir / "pelmacori.db";
  if (!init_state_db(db)) std::abort();

  // Never destroyed: the server's threads run until the process ends.
  auto* state = g_state = new LanServerState(LanServerState::create(AppStateStore::create()));
  (void)set_state_db_path(state->store, db);
  {
    auto auth = state->auth->lock();
    (*auth)->pair_code = "123456";
    (*auth)->pin = "1234";
    (*auth)->token = kToken;
  }
  HttpServerOptions options;
  options.threads = 2;
  options.header_timeout = std::chrono::milliseconds(2000);
  options.body_timeout = std::chrono::milliseconds(2000);
  auto* server = g_server = new HttpServer(build_lan_router(*state), options);
  if (!server->listen("127.0.0.1", 0)) std::abort();
  std::thread([server] { server->run(); }).detach();
  return server->port();
}

void check_json(std::string_view text) {
  const auto read = read_json_value(text);
  // The tree-less reader agrees with the tree on every input: same refusal, same text.
  const auto sorted = read_json_as_sorted_text(text);
  if (sorted.ok != read.ok || sorted.error != read.error) std::abort();
  if (!read.ok) {
    if (read.error.empty() || read.error.find('\n') != std::string::npos) std::abort();
    return;
  }
  // Our own output reads back to the same text.
  const std::string written = write_json(read.value);
  if (sorted.text != written) std::abort();
  // Read as a stored document (one value alone), the fast and the tree reading agree too.
  const auto stored_tree = parse_stored_json(text);
  const auto stored = stored_json_as_sorted_text(text);
  if (stored.has_value() != stored_tree.has_value()) std::abort();
  if (stored && *stored != write_json(*stored_tree)) std::abort();
  const auto again = read_json_value(written);
  if (!again.ok || write_json(again.value) != written) std::abort();
}

// libFuzzer's own timer interrupts poll() now and then: only a real silence counts.
bool wait_readable(int fd, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// A signal (the fuzzer's timer) or a short lack of ports is no verdict on the server: tens of
// thousands of connections a minute leave their ports in TIME_WAIT, reusable after a second.
bool connect_with_retries(int fd, const sockaddr_in& addr) {
  for (int attempt = 0; attempt < 250; ++attempt) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return true;
    if (errno == EISCONN) return true;
    if (errno != EINTR && errno != EADDRNOTAVAIL && errno != EAGAIN && errno != EALREADY) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void send_request(std::uint16_t port, const std::uint8_t* data, std::size_t size) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (!connect_with_retries(fd, addr)) {
    std::perror("connect to the fuzzed server");
    std::abort();
  }
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  // Read until the server closes; every request ends that way once our side is closed.
  std::string reply;
  char buf[65536];
  for (;;) {
    if (!wait_readable(fd, std::chrono::seconds(30))) std::abort();  // the server hung on this input
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    reply.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!reply.empty() && reply.rfind("HTTP/1.", 0) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::uint16_t port = start_server();
  check_json(std::string_view(reinterpret_cast<const char*>(data), size));
  send_request(port, data, size);
  return 0;
}
