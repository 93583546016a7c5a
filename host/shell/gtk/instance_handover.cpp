#include "shell/gtk/instance_handover.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "app/app_data_files.hpp"

namespace quorix_telu {
namespace {

constexpr std::string_view kRaiseRequest = "raise";
constexpr std::string_view kRaisedAnswer = "raised\n";
constexpr std::size_t kMaxRequestBytes = 512;
// A second start sends its line as soon as it connects; a connection that has not by then is
// closed, so idle ones never pile up.
constexpr guint kRequestDeadlineMs = 2000;
// Hand-over connections open at once. At the cap the window stops accepting until one ends; the
// kernel queues a few more (kListenBacklog), and every further connect waits or is refused there.
// The queue is shorter than the cap, so a second start that got into it is served within one
// deadline.
constexpr int kMaxOpenRequests = 8;
constexpr int kListenBacklog = 4;
// Once connected, the running instance answers within a deadline of the connections ahead of
// this one, unless it is hung.
constexpr std::chrono::milliseconds kAnswerWait{5000};

// Startup ids are printable ASCII; anything else is dropped, so the line stays one line.
std::string printable(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if (c > ' ' && c < 0x7f && kept.size() < kMaxRequestBytes - kRaiseRequest.size() - 2) kept.push_back(c);
  }
  return kept;
}

}  // namespace

// What the listener and its open connections share: the count against the cap, and whether
// the listener still lives to accept again.
struct HandoverListener::Gate {
  GSocketService* service = nullptr;  // null once the listener is gone
  int open = 0;
  bool paused = false;

  void opened() {
    if (++open < kMaxOpenRequests || !service) return;
    g_socket_service_stop(service);
    paused = true;
  }
  void closed() {
    --open;
    if (!paused || !service || open >= kMaxOpenRequests) return;
    g_socket_service_start(service);
    paused = false;
  }
};

namespace {

// One connection of a second start: reads its request line, raises, answers. Owned by its
// pending read; the deadline cancels that read, which ends the request.
struct HandoverRequest {
  GSocketConnection* connection;
  HandoverListener::Raise raise;
  std::shared_ptr<HandoverListener::Gate> gate;
  GCancellable* cancellable = g_cancellable_new();
  guint deadline = 0;
  char buffer[kMaxRequestBytes];
  std::size_t size = 0;

  HandoverRequest(GSocketConnection* accepted, HandoverListener::Raise on_raise,
                  std::shared_ptr<HandoverListener::Gate> shared_gate)
      : connection(G_SOCKET_CONNECTION(g_object_ref(accepted))),
        raise(std::move(on_raise)),
        gate(std::move(shared_gate)) {
    gate->opened();
    deadline = g_timeout_add(kRequestDeadlineMs, on_deadline, this);
  }

  ~HandoverRequest() {
    if (deadline) g_source_remove(deadline);
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    g_object_unref(connection);
    g_object_unref(cancellable);
    gate->closed();
  }

  void read_more() {
    GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    g_input_stream_read_async(input, buffer + size, sizeof buffer - size, G_PRIORITY_DEFAULT, cancellable, on_read,
                              this);
  }

  static gboolean on_deadline(gpointer user_data) {
    auto* request = static_cast<HandoverRequest*>(user_data);
    request->deadline = 0;
    g_cancellable_cancel(request->cancellable);
    return G_SOURCE_REMOVE;
  }

  static void on_read(GObject* stream, GAsyncResult* result, gpointer user_data) {
    std::unique_ptr<HandoverRequest> request(static_cast<HandoverRequest*>(user_data));
    const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
    if (count <= 0) return;  // the peer went away, the read failed or the deadline passed
    request->size += static_cast<std::size_t>(count);
    const std::string_view received(request->buffer, request->size);
    const auto end = received.find('\n');
    if (end == std::string_view::npos) {
      if (request->size < sizeof request->buffer) request.release()->read_more();
      return;  // a request too long is dropped
    }
    const std::string_view line = received.substr(0, end);
    if (line.substr(0, kRaiseRequest.size()) != kRaiseRequest) return;
    request->raise(printable(line.substr(kRaiseRequest.size())));
    GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(request->connection));
    g_output_stream_write_all(output, kRaisedAnswer.data(), kRaisedAnswer.size(), nullptr, nullptr, nullptr);
  }
};

bool fill_socket_address(const std::filesystem::path& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void set_timeouts(int fd, std::chrono::milliseconds wait) {
  const auto ms = wait.count();
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(ms / 1000);
  limit.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// A connected socket to the running instance, or -1 once `deadline` has passed.
int connect_until(const sockaddr_un& address, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    set_timeouts(fd, left);  // a connect waits while the instance's queue is full; not past the deadline
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    const int error = errno;
    ::close(fd);
    // Not listening yet (still starting), gone a moment ago or its queue full: try again until
    // the deadline.
    if (error != ENOENT && error != ECONNREFUSED && error != EINTR && error != EAGAIN) return -1;
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

HandoverListener::HandoverListener(GSocketService* service, std::filesystem::path socket_path, Raise raise)
    : service_(service),
      socket_path_(std::move(socket_path)),
      raise_(std::move(raise)),
      gate_(std::make_shared<Gate>()) {
  gate_->service = service_;
  g_signal_connect(service_, "incoming", G_CALLBACK(on_incoming), this);
  g_socket_service_start(service_);
}

HandoverListener::~HandoverListener() {
  gate_->service = nullptr;  // connections still open end without starting it again
  g_socket_service_stop(service_);
  g_socket_listener_close(G_SOCKET_LISTENER(service_));
  g_signal_handlers_disconnect_by_data(service_, this);
  g_object_unref(service_);
  std::error_code ignored;
  std::filesystem::remove(socket_path_, ignored);
}

Result<std::unique_ptr<HandoverListener>> HandoverListener::listen(const std::filesystem::path& app_data_dir,
                                                                   Raise raise) {
  const std::filesystem::path path = app_data_dir / kHandoverSocketFileName;
  sockaddr_un unused;
  if (!fill_socket_address(path, unused)) return Error{"The socket path is too long: " + path.string()};
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return Error{"Unable to replace " + path.string() + ": " + std::strerror(errno)};
  }
  GSocketService* service = g_socket_service_new();
  g_socket_listener_set_backlog(G_SOCKET_LISTENER(service), kListenBacklog);
  GSocketAddress* address = g_unix_socket_address_new(path.c_str());
  GError* error = nullptr;
  const gboolean added = g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                                       G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
  g_object_unref(address);
  if (!added) {
    std::string text = "Unable to listen on " + path.string() + ": " + error->message;
    g_error_free(error);
    g_object_unref(service);
    return Error{std::move(text)};
  }
  return std::unique_ptr<HandoverListener>(new HandoverListener(service, path, std::move(raise)));
}

gboolean HandoverListener::on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer user_data) {
  auto* self = static_cast<HandoverListener*>(user_data);
  (new HandoverRequest(connection, self->raise_, self->gate_))->read_more();
  return TRUE;
}

bool hand_over_to_running_instance(const std::filesystem::path& app_data_dir, std::string_view startup_id,
                                   std::chrono::milliseconds connect_wait) {
  sockaddr_un address;
  if (!fill_socket_address(app_data_dir / kHandoverSocketFileName, address)) return false;
  const int fd = connect_until(address, std::chrono::steady_clock::now() + connect_wait);
  if (fd < 0) return false;
  set_timeouts(fd, kAnswerWait);
  std::string request(kRaiseRequest);
  if (const std::string id = printable(startup_id); !id.empty()) request += " " + id;
  request += "\n";
  std::string answer;
  if (send_all(fd, request)) {
    char buffer[64];
    for (;;) {
      const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0 || answer.size() > sizeof buffer) break;
      answer.append(buffer, static_cast<std::size_t>(count));
      if (answer.find('\n') != std::string::npos) break;
    }
  }
  ::close(fd);
  return answer == kRaisedAnswer;
}

}  // namespace quorix_telu
