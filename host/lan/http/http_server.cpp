#include "lan/http/http_server.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "lan/http/body_budget.hpp"
#include "lan/http/host_check.hpp"
#include "lan/http/http_refusals.hpp"
#include "lan/http/spare_buffer.hpp"
#include "lan/json/json_reader.hpp"
#include "lan/json/sorted_json_text.hpp"

namespace quorix_telu {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr std::size_t kHeaderLimit = 64 * 1024;
constexpr std::size_t kIdleBufferLimit = 4 * 1024;
constexpr std::size_t kBodyReadSize = 64 * 1024;  // the most Beast reads at once
constexpr std::size_t kMaxQueuedStreamBytes = 4 * 1024 * 1024;
constexpr std::size_t kMaxDrainBytes = 8 * 1024 * 1024;
constexpr std::chrono::seconds kDrainTime{2};

class Session;

// A reply on its way out. The body is a view of `text`, which may be shared with a cache:
// writing never copies it.
struct OutgoingResponse {
  std::shared_ptr<const std::string> text;
  http::response<http::span_body<const char>> message;
};

// Lets objects that handlers keep (exchanges, streams) reach a session only while the
// server's io_context is alive.
struct Gate {
  std::mutex mutex;
  bool open = true;
};

}  // namespace

struct HttpServer::Core {
  Core(Router r, HttpServerOptions o) : router(std::move(r)), options(o) {
    if (options.threads == 0)
      options.threads = std::max(2u, std::thread::hardware_concurrency());
    ioc.emplace(static_cast<int>(options.threads));
    acceptor.emplace(net::make_strand(*ioc));
    timers_strand.emplace(net::make_strand(*ioc));
    credentialed_bodies = BodyBudget::create(options.credentialed_body_budget);
    open_bodies = BodyBudget::create(options.open_body_budget);
    spare_body = std::make_shared<SpareBuffer>(kMaxRequestBodyBytes);
  }

  void accept();
  void on_accept(beast::error_code ec, tcp::socket socket);
  void begin_shutdown();
  void session_gone(Session* session);
  void force_close_all();
  std::vector<std::shared_ptr<Session>> live_sessions();
  void close_an_idle_stranger(const Session* spared);
  std::size_t open_connections_now() const;

  Router router;
  HttpServerOptions options;
  std::shared_ptr<BodyBudget> credentialed_bodies;
  std::shared_ptr<BodyBudget> open_bodies;
  std::shared_ptr<SpareBuffer> spare_body;  // for bodies of a known length
  std::optional<net::io_context> ioc;
  std::optional<tcp::acceptor> acceptor;
  std::optional<net::strand<net::io_context::executor_type>> timers_strand;
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();

  mutable std::mutex mutex;
  struct SessionEntry {
    std::weak_ptr<Session> session;
    net::ip::address peer;
  };
  std::unordered_map<Session*, SessionEntry> sessions;
  std::map<net::ip::address, std::size_t> sessions_per_peer;  // only addresses with a session
  bool stopping = false;
  bool dead = false;  // the io_context is being destroyed
  std::unique_ptr<net::steady_timer> grace_timer;
  std::unique_ptr<net::steady_timer> hard_stop_timer;
};

namespace {

using Core = HttpServer::Core;

class StreamHandle;

using SteadyClock = std::chrono::steady_clock;

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Core& core)
      : stream_(std::move(socket)), core_(core), write_timer_(stream_.get_executor()) {
    beast::error_code ec;
    local_ = stream_.socket().local_endpoint(ec);
  }

  ~Session() { core_.session_gone(this); }

  void start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read_header(); });
  }

  // Graceful stop for server shutdown.
  void stop() {
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->on_stop(); });
  }

  void force_close() {
    net::post(stream_.get_executor(), [self = shared_from_this()] {
      self->end_stream();
      self->close_socket();
      self->self_.reset();
    });
  }

  net::any_io_executor executor() { return stream_.get_executor(); }

  // Only once the server's threads have ended: lets go of the hold kept for a handler.
  void drop_self() { self_.reset(); }

  // For making room: whether the connection waits for a request head and has never shown
  // the credentials, and since when it waits. Read from any thread.
  bool idle_stranger() const { return waiting_for_head_.load() && !credentialed_.load(); }
  SteadyClock::time_point waiting_since() const { return SteadyClock::time_point(SteadyClock::duration(waiting_since_.load())); }

  // Closes the connection if it still is an idle stranger when the strand gets to it.
  void close_if_idle_stranger() {
    net::post(stream_.get_executor(), [self = shared_from_this()] {
      if (self->phase_ == Phase::reading_header && self->idle_stranger()) self->close_socket();
    });
  }

  // Called on the strand, through the exchange and stream handles.
  void send_response(std::uint64_t exchange_id, HttpResponse response);
  void begin_stream(std::uint64_t exchange_id, std::shared_ptr<StreamHandle> handle, unsigned status,
                    HttpHeaders headers);
  void stream_write(std::vector<net::const_buffer> piece, std::function<void(bool)> done);
  void stream_finish();
  void stream_on_closed(std::function<void()> fn);

 private:
  enum class Phase { reading_header, reading_body, handling, writing, streaming, closing };

  struct Piece {
    std::vector<net::const_buffer> buffers;
    std::function<void(bool)> done;
    std::size_t bytes = 0;
  };

  void read_header();
  void on_header(beast::error_code ec);
  bool take_body_budget(bool credentialed);
  void read_body();
  void read_sized_body(std::size_t length);
  void on_body(beast::error_code ec);
  void dispatch_request();
  void refuse_after_body(HttpResponse response);
  void refuse_and_close(HttpResponse response);
  void write_response(HttpResponse response, bool keep_alive, bool drain_after);
  void half_close_and_drain();
  void drain_some();
  void close_socket();
  void on_stop();

  void flush_stream();
  void watch_for_disconnect();
  void end_stream();

  beast::tcp_stream stream_;
  Core& core_;
  tcp::endpoint local_;  // this server's end of the connection
  std::atomic<bool> waiting_for_head_{true};
  std::atomic<SteadyClock::rep> waiting_since_{SteadyClock::now().time_since_epoch().count()};
  std::atomic<bool> credentialed_{false};  // a request on it showed the credentials
  BodyBudget::Grant body_grant_;           // the bytes of the body being read
  std::string sized_body_;                 // a body of known length, read without the parser
  bool sized_body_read_ = false;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Phase phase_ = Phase::reading_header;
  bool stopping_ = false;
  bool keep_alive_ = false;
  unsigned version_ = 11;
  HttpRequest request_;
  RouteMatch match_;
  std::uint64_t exchange_id_ = 0;
  std::shared_ptr<void> in_flight_;  // the message being written
  std::shared_ptr<Session> self_;    // keeps the session while a handler owes an answer
  std::size_t drained_ = 0;
  bool skip_body_ = false;  // this request's body is not read (a route that takes none)
  std::array<char, 4096> scratch_{};

  // Streaming.
  std::shared_ptr<StreamHandle> stream_handle_;
  std::shared_ptr<http::response<http::empty_body>> stream_head_;
  std::shared_ptr<http::response_serializer<http::empty_body>> stream_serializer_;
  std::deque<Piece> queue_;
  std::size_t queued_bytes_ = 0;
  bool head_written_ = false;
  bool writing_ = false;
  bool finishing_ = false;
  bool stream_ended_ = false;
  std::vector<std::function<void()>> closed_callbacks_;
  net::steady_timer write_timer_;
};

// Runs `fn(session)` on the session's strand while the server is alive; otherwise drops it.
template <class Fn>
bool post_to_session(const std::shared_ptr<Gate>& gate, const std::weak_ptr<Session>& weak, Fn&& fn) {
  std::lock_guard lock(gate->mutex);
  if (!gate->open) return false;
  auto session = weak.lock();
  if (!session) return false;
  net::post(session->executor(),
            [session, fn = std::forward<Fn>(fn)]() mutable { fn(*session); });
  return true;
}

class StreamHandle : public HttpBodyStream {
 public:
  StreamHandle(std::weak_ptr<Session> session, std::shared_ptr<Gate> gate)
      : session_(std::move(session)), gate_(std::move(gate)) {}

  void write(std::vector<net::const_buffer> piece, std::function<void(bool)> done) override {
    auto shared_done = std::make_shared<std::function<void(bool)>>(std::move(done));
    const bool posted = post_to_session(gate_, session_, [piece = std::move(piece), shared_done](Session& s) mutable {
      s.stream_write(std::move(piece), std::move(*shared_done));
    });
    if (!posted && *shared_done) (*shared_done)(false);
  }
  void finish() override {
    post_to_session(gate_, session_, [](Session& s) { s.stream_finish(); });
  }
  void on_closed(std::function<void()> fn) override {
    auto shared_fn = std::make_shared<std::function<void()>>(std::move(fn));
    const bool posted = post_to_session(gate_, session_, [shared_fn](Session& s) {
      s.stream_on_closed(std::move(*shared_fn));
    });
    if (!posted && *shared_fn) (*shared_fn)();
  }
  net::any_io_executor executor() const override {
    std::lock_guard lock(gate_->mutex);
    if (!gate_->open) return {};
    auto s = session_.lock();
    return s ? s->executor() : net::any_io_executor();
  }
  void post(std::function<void()> fn) override {
    post_to_session(gate_, session_, [fn = std::move(fn), flag = closed_](Session&) {
      if (!flag->load()) fn();
    });
  }
  bool closed() const override { return closed_->load(); }
  void mark_closed() { closed_->store(true); }

 private:
  std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
  std::weak_ptr<Session> session_;
  std::shared_ptr<Gate> gate_;
};

class Exchange : public HttpExchange {
 public:
  Exchange(std::weak_ptr<Session> session, std::shared_ptr<Gate> gate, std::uint64_t id,
           HttpRequest request, BodyBudget::Grant body_grant, std::shared_ptr<SpareBuffer> spare_body)
      : session_(std::move(session)),
        gate_(std::move(gate)),
        id_(id),
        request_(std::move(request)),
        body_grant_(std::move(body_grant)),
        spare_body_(std::move(spare_body)) {}

  ~Exchange() override {
    if (!answered_.exchange(true)) post_response(HttpResponse::empty(500));
    spare_body_->give_back(std::move(request_.body));
  }

  const HttpRequest& request() const override { return request_; }

  void respond(HttpResponse response) override {
    if (answered_.exchange(true)) return;
    post_response(std::move(response));
  }

  HttpBodyStreamPtr start_stream(unsigned status, HttpHeaders headers) override {
    auto handle = std::make_shared<StreamHandle>(session_, gate_);
    if (answered_.exchange(true)) {
      handle->mark_closed();
      return handle;
    }
    const auto id = id_;
    const bool posted = post_to_session(
        gate_, session_, [id, handle, status, headers = std::move(headers)](Session& s) mutable {
          s.begin_stream(id, handle, status, std::move(headers));
        });
    if (!posted) handle->mark_closed();
    return handle;
  }

 private:
  void post_response(HttpResponse response) {
    const auto id = id_;
    post_to_session(gate_, session_, [id, response = std::move(response)](Session& s) mutable {
      s.send_response(id, std::move(response));
    });
  }

  std::weak_ptr<Session> session_;
  std::shared_ptr<Gate> gate_;
  std::uint64_t id_;
  HttpRequest request_;
  BodyBudget::Grant body_grant_;  // given back with the body
  std::shared_ptr<SpareBuffer> spare_body_;
  std::atomic<bool> answered_{false};
};

// The one Host header, and the authority of a target in absolute form, must name this server.
bool names_this_server(const http::request<http::string_body>& req, const tcp::endpoint& local) {
  std::size_t hosts = 0;
  for (const auto& field : req) {
    if (field.name() != http::field::host) continue;
    if (++hosts > 1 || !host_names_this_server(field.value(), local.address(), local.port())) return false;
  }
  if (hosts != 1) return false;
  std::string_view target = req.target();
  for (std::string_view scheme : {"http://", "https://"}) {
    if (target.size() < scheme.size() || !beast::iequals(target.substr(0, scheme.size()), scheme)) continue;
    const std::string_view rest = target.substr(scheme.size());
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    return authority.find('@') == std::string_view::npos &&
           host_names_this_server(authority, local.address(), local.port());
  }
  return true;
}

bool is_closing_error(const beast::error_code& ec) {
  return ec == http::error::end_of_stream || ec == net::error::eof ||
         ec == beast::error::timeout || ec == net::error::operation_aborted ||
         ec == net::error::connection_reset || ec == net::error::broken_pipe ||
         ec == net::error::bad_descriptor || ec == http::error::partial_message;
}

void Session::read_header() {
  if (stopping_) return close_socket();
  phase_ = Phase::reading_header;
  waiting_since_.store(SteadyClock::now().time_since_epoch().count());
  waiting_for_head_.store(true);
  parser_.emplace();
  skip_body_ = false;
  parser_->header_limit(kHeaderLimit);
  parser_->body_limit(boost::none);
  stream_.expires_after(core_.options.header_timeout);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                            self->on_header(ec);
                          });
}

void Session::on_header(beast::error_code ec) {
  waiting_for_head_.store(false);
  if (ec) {
    if (is_closing_error(ec) || stopping_) return close_socket();
    // The parser refused the head (bad bytes, too long): a bare 400, then close.
    keep_alive_ = false;
    return refuse_and_close(HttpResponse::empty(400));
  }
  auto& req = parser_->get();
  version_ = req.version();
  keep_alive_ = req.keep_alive();
  if (!names_this_server(req, local_)) return refuse_and_close(refuse_host());

  request_ = HttpRequest{};
  request_.method = std::string(req.method_string());
  request_.target = std::string(req.target());
  request_.path = std::string(request_path(request_.target));
  request_.query = std::string(request_query(request_.target));
  for (const auto& field : req)
    request_.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));

  const auto& check = core_.router.credential_check();
  const unsigned credentials = check ? check(request_) : 401;
  if (credentials == 0) credentialed_.store(true);

  match_ = core_.router.match(request_.method, request_.path);
  const bool json_route =
      match_.kind == RouteMatch::Kind::found && takes_json(match_.route->body);
  if (json_route && !is_json_content_type(request_.header("content-type")))
    return refuse_and_close(refuse_content_type());

  const auto length = parser_->content_length();
  if (!parser_->is_done() && length && *length > kMaxRequestBodyBytes) {
    if (json_route) return refuse_and_close(refuse_body_too_large());
    // Only JSON routes read a body: any other request is answered without reading it, on a
    // connection that then closes (draining what the client still sends).
    skip_body_ = true;
    keep_alive_ = false;
    return dispatch_request();
  }
  // A route that wants the credentials for its body learns of their absence before the body.
  if (json_route && match_.route->access == Access::token && credentials != 0) {
    if (parser_->is_done()) return write_response(HttpResponse::empty(credentials), keep_alive_, false);
    return refuse_and_close(HttpResponse::empty(credentials));
  }
  if (parser_->is_done()) return dispatch_request();

  if (!take_body_budget(credentials == 0)) return refuse_and_close(refuse_busy());
  parser_->body_limit(kMaxRequestBodyBytes);

  const std::string* expect = request_.header("expect");
  if (expect && version_ >= 11 && beast::iequals(*expect, "100-continue")) {
    auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, version_);
    stream_.expires_after(core_.options.write_timeout);
    http::async_write(stream_, *cont,
                      [self = shared_from_this(), cont](beast::error_code wec, std::size_t) {
                        if (wec) return self->close_socket();
                        self->read_body();
                      });
    return;
  }
  read_body();
}

// A body without a length may grow to the limit: it is granted the limit.
bool Session::take_body_budget(bool credentialed) {
  const auto length = parser_->content_length();
  const std::size_t bytes = length ? static_cast<std::size_t>(*length) : kMaxRequestBodyBytes;
  auto& budget = credentialed ? *core_.credentialed_bodies : *core_.open_bodies;
  return budget.try_take(bytes, body_grant_);
}

void Session::read_body() {
  phase_ = Phase::reading_body;
  stream_.expires_after(core_.options.body_timeout);
  if (const auto length = parser_->content_length()) return read_sized_body(static_cast<std::size_t>(*length));
  // The parser reads at most what the buffer has room for (512 bytes after a small head):
  // without room, a 2 MiB body would take thousands of reads, each with a timer and a wake-up.
  buffer_.reserve(kBodyReadSize);
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_body(ec); });
}

// A body whose length the head gives goes straight into a buffer of that size: what already
// arrived with the head first, then the socket reads into the rest, as much as each brings.
void Session::read_sized_body(std::size_t length) {
  sized_body_ = core_.spare_body->take(length);
  sized_body_read_ = true;
  const std::size_t early = std::min(length, buffer_.size());
  net::buffer_copy(net::buffer(sized_body_.data(), early), buffer_.data());
  buffer_.consume(early);
  if (early == length) return dispatch_request();
  net::async_read(stream_, net::buffer(sized_body_.data() + early, length - early),
                  [self = shared_from_this()](beast::error_code ec, std::size_t) {
                    if (ec) return self->close_socket();  // the client left or stalled mid-body
                    self->dispatch_request();
                  });
}

void Session::on_body(beast::error_code ec) {
  if (ec == http::error::body_limit) return refuse_and_close(refuse_body_too_large());
  if (ec) {
    if (is_closing_error(ec)) return close_socket();
    return refuse_and_close(refuse_unreadable_body(ec.message()));
  }
  dispatch_request();
}

void Session::dispatch_request() {
  if (sized_body_read_) {
    request_.body = std::move(sized_body_);
    sized_body_read_ = false;
  } else if (!skip_body_) {
    request_.body = std::move(parser_->get().body());
  }
  parser_.reset();
  if (buffer_.capacity() > kIdleBufferLimit) buffer_.shrink_to_fit();  // idle connections stay small
  if (match_.kind != RouteMatch::Kind::found) {
    request_ = HttpRequest{};
    body_grant_ = {};
  }
  switch (match_.kind) {
    case RouteMatch::Kind::not_found:
      return write_response(HttpResponse::empty(404), keep_alive_, skip_body_);
    case RouteMatch::Kind::method_not_allowed:
      return write_response(HttpResponse::empty(405), keep_alive_, skip_body_);
    case RouteMatch::Kind::bad_param:
      return write_response(refuse_path_param(match_.bad_param_name), keep_alive_, skip_body_);
    case RouteMatch::Kind::found: break;
  }
  const Route& route = *match_.route;
  if (route.body == RequestBody::json) {
    auto read = read_json_value(request_.body);
    if (!read.ok) return refuse_after_body(refuse_json_syntax(read.error));
    request_.json = std::move(read.value);
    request_.repeated_json_keys = std::move(read.repeated_top_keys);
  } else if (route.body == RequestBody::json_as_sorted_text) {
    auto read = read_json_as_sorted_text(request_.body);
    if (!read.ok) return refuse_after_body(refuse_json_syntax(read.error));
    request_.json_text = std::make_shared<const std::string>(std::move(read.text));
  }
  request_.params = std::move(match_.params);

  phase_ = Phase::handling;
  stream_.expires_never();
  self_ = shared_from_this();
  const auto id = ++exchange_id_;
  HttpExchangePtr exchange =
      std::make_shared<Exchange>(weak_from_this(), core_.gate, id, std::move(request_), std::move(body_grant_),
                                 core_.spare_body);
  try {
    route.handler(exchange);
  } catch (...) {
    exchange->respond(HttpResponse::empty(500));
  }
}

// A body that was read but is refused: its bytes go back to the budget before the reply.
void Session::refuse_after_body(HttpResponse response) {
  request_ = HttpRequest{};
  body_grant_ = {};
  write_response(std::move(response), keep_alive_, false);
}

void Session::send_response(std::uint64_t exchange_id, HttpResponse response) {
  if (exchange_id != exchange_id_ || phase_ != Phase::handling) return;
  auto hold = std::move(self_);
  write_response(std::move(response), keep_alive_ && !stopping_, skip_body_);
}

void Session::write_response(HttpResponse response, bool keep_alive, bool drain_after) {
  phase_ = Phase::writing;
  auto out = std::make_shared<OutgoingResponse>();
  out->text = response.shared_body ? std::move(response.shared_body)
                                   : std::make_shared<const std::string>(std::move(response.body));
  auto& res = out->message;
  res.version(version_);
  res.result(response.status);
  if (!response.content_type.empty()) res.set(http::field::content_type, response.content_type);
  for (auto& [name, value] : response.headers) res.insert(name, value);
  res.body() = http::span_body<const char>::value_type(out->text->data(), out->text->size());
  res.keep_alive(keep_alive);
  res.prepare_payload();
  in_flight_ = out;
  stream_.expires_after(core_.options.write_timeout);
  http::async_write(stream_, res,
                    [self = shared_from_this(), keep_alive, drain_after](beast::error_code ec, std::size_t) {
                      self->in_flight_.reset();
                      if (ec) return self->close_socket();
                      if (drain_after) return self->half_close_and_drain();
                      if (!keep_alive || self->stopping_) {
                        // The request was read whole: nothing left to drain.
                        beast::error_code ignored;
                        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                        return self->close_socket();
                      }
                      self->read_header();
                    });
}

// After an early refusal the client may still be sending its body: say so, close our side
// and read what is left for a moment, so the client sees the reply instead of a reset.
void Session::refuse_and_close(HttpResponse response) {
  keep_alive_ = false;
  write_response(std::move(response), false, true);
}

void Session::half_close_and_drain() {
  phase_ = Phase::closing;
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  if (ec) return close_socket();
  drained_ = 0;
  stream_.expires_after(kDrainTime);
  drain_some();
}

void Session::drain_some() {
  stream_.async_read_some(net::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
    self->drained_ += n;
    if (ec || self->drained_ > kMaxDrainBytes) return self->close_socket();
    self->drain_some();
  });
}

void Session::close_socket() {
  phase_ = Phase::closing;
  beast::error_code ec;
  stream_.socket().close(ec);
  write_timer_.cancel();
}

void Session::on_stop() {
  stopping_ = true;
  switch (phase_) {
    case Phase::reading_header: return close_socket();
    case Phase::streaming: return stream_finish();
    default: return;  // the answer in progress completes, then the connection closes
  }
}

// Streaming.

void Session::begin_stream(std::uint64_t exchange_id, std::shared_ptr<StreamHandle> handle,
                           unsigned status, HttpHeaders headers) {
  stream_handle_ = std::move(handle);
  if (exchange_id != exchange_id_ || phase_ != Phase::handling) return end_stream();
  auto hold = std::move(self_);
  phase_ = Phase::streaming;
  stream_.expires_never();
  stream_head_ = std::make_shared<http::response<http::empty_body>>();
  stream_head_->version(version_);
  stream_head_->result(status);
  for (auto& [name, value] : headers) stream_head_->insert(name, value);
  stream_head_->chunked(true);
  stream_serializer_ = std::make_shared<http::response_serializer<http::empty_body>>(*stream_head_);
  writing_ = true;
  write_timer_.expires_after(core_.options.write_timeout);
  write_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (!ec && self->writing_) self->end_stream();
  });
  http::async_write_header(stream_.socket(), *stream_serializer_,
                           [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             self->writing_ = false;
                             self->write_timer_.cancel();
                             if (ec) return self->end_stream();
                             self->head_written_ = true;
                             self->watch_for_disconnect();
                             if (self->stopping_) self->finishing_ = true;
                             self->flush_stream();
                           });
}

void Session::watch_for_disconnect() {
  stream_.socket().async_read_some(net::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (self->stream_ended_) return;
    if (ec) return self->end_stream();
    self->watch_for_disconnect();  // a streaming client has nothing to say; ignore it
  });
}

void Session::stream_write(std::vector<net::const_buffer> piece, std::function<void(bool)> done) {
  // Once finish() was asked for, nothing more goes out but what was already queued.
  if (stream_ended_ || finishing_ || phase_ != Phase::streaming) {
    if (done) net::post(stream_.get_executor(), [done = std::move(done)] { done(false); });
    return;
  }
  std::size_t bytes = 0;
  for (const auto& b : piece) bytes += b.size();
  queued_bytes_ += bytes;
  queue_.push_back(Piece{std::move(piece), std::move(done), bytes});
  if (queued_bytes_ > kMaxQueuedStreamBytes) return end_stream();
  flush_stream();
}

void Session::flush_stream() {
  if (writing_ || stream_ended_ || !head_written_) return;
  if (queue_.empty()) {
    if (!finishing_) return;
    writing_ = true;
    net::async_write(stream_.socket(), http::make_chunk_last(),
                     [self = shared_from_this()](beast::error_code, std::size_t) {
                       self->writing_ = false;
                       self->end_stream();
                     });
    return;
  }
  Piece& front = queue_.front();
  if (front.bytes == 0) {  // an empty chunk would end the body
    auto done = std::move(front.done);
    queue_.pop_front();
    if (done) done(true);
    return flush_stream();
  }
  writing_ = true;
  write_timer_.expires_after(core_.options.write_timeout);
  write_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (!ec && self->writing_) self->end_stream();
  });
  net::async_write(stream_.socket(), http::make_chunk(front.buffers),
                   [self = shared_from_this()](beast::error_code ec, std::size_t) {
                     self->writing_ = false;
                     self->write_timer_.cancel();
                     if (self->stream_ended_) return;
                     Piece done_piece = std::move(self->queue_.front());
                     self->queue_.pop_front();
                     self->queued_bytes_ -= done_piece.bytes;
                     if (done_piece.done) done_piece.done(!ec);
                     if (ec) return self->end_stream();
                     self->flush_stream();
                   });
}

void Session::stream_finish() {
  if (stream_ended_) return;
  finishing_ = true;
  flush_stream();
}

void Session::stream_on_closed(std::function<void()> fn) {
  if (stream_ended_ || phase_ != Phase::streaming) {
    if (fn) fn();
    return;
  }
  closed_callbacks_.push_back(std::move(fn));
}

void Session::end_stream() {
  if (stream_ended_) return;
  stream_ended_ = true;
  if (stream_handle_) stream_handle_->mark_closed();
  close_socket();
  auto pending = std::move(queue_);
  queue_.clear();
  queued_bytes_ = 0;
  for (auto& piece : pending)
    if (piece.done) piece.done(false);
  auto callbacks = std::move(closed_callbacks_);
  closed_callbacks_.clear();
  for (auto& fn : callbacks)
    if (fn) fn();
}

}  // namespace

// Core.

void Core::accept() {
  acceptor->async_accept(net::make_strand(*ioc), [this](beast::error_code ec, tcp::socket socket) {
    on_accept(ec, std::move(socket));
  });
}

void Core::on_accept(beast::error_code ec, tcp::socket socket) {
  if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
  if (ec) {
    // Out of descriptors or similar: try again shortly rather than spin.
    auto timer = std::make_shared<net::steady_timer>(acceptor->get_executor(), std::chrono::milliseconds(50));
    timer->async_wait([this, timer](beast::error_code) {
      if (acceptor->is_open()) accept();
    });
    return;
  }
  std::shared_ptr<Session> session;
  beast::error_code peer_error;
  const net::ip::address peer = socket.remote_endpoint(peer_error).address();
  if (!peer_error) {
    std::lock_guard lock(mutex);
    // One address may hold only its share of the places, so a flood from one client never
    // keeps another out.
    std::size_t& held = sessions_per_peer[peer];
    if (!stopping && sessions.size() < options.max_connections && held < options.max_connections_per_address) {
      session = std::make_shared<Session>(std::move(socket), *this);
      sessions.emplace(session.get(), SessionEntry{session, peer});
      ++held;
    } else if (held == 0) {
      sessions_per_peer.erase(peer);
    }
  }
  if (session) {
    // Nearly full: make room before the places run out, so that a phone with the token (or
    // about to show it) still finds one while strangers hold connections open.
    if (open_connections_now() > options.max_connections - options.max_connections / 8)
      close_an_idle_stranger(session.get());
    session->start();
  }
  else {
    beast::error_code ignored;
    socket.close(ignored);
  }
  accept();
}

std::size_t Core::open_connections_now() const {
  std::lock_guard lock(mutex);
  return sessions.size();
}

void Core::close_an_idle_stranger(const Session* spared) {
  std::shared_ptr<Session> oldest;
  {
    std::lock_guard lock(mutex);
    for (auto& [ptr, entry] : sessions) {
      if (ptr == spared) continue;
      auto candidate = entry.session.lock();
      if (!candidate || !candidate->idle_stranger()) continue;
      if (!oldest || candidate->waiting_since() < oldest->waiting_since()) oldest = std::move(candidate);
    }
  }
  if (oldest) oldest->close_if_idle_stranger();
}

std::vector<std::shared_ptr<Session>> Core::live_sessions() {
  std::vector<std::shared_ptr<Session>> out;
  std::lock_guard lock(mutex);
  for (auto& [ptr, entry] : sessions)
    if (auto s = entry.session.lock()) out.push_back(std::move(s));
  return out;
}

void Core::session_gone(Session* session) {
  std::lock_guard lock(mutex);
  auto found = sessions.find(session);
  if (found != sessions.end()) {
    auto held = sessions_per_peer.find(found->second.peer);
    if (held != sessions_per_peer.end() && --held->second == 0) sessions_per_peer.erase(held);
    sessions.erase(found);
  }
  if (stopping && sessions.empty() && !dead) ioc->stop();
}

void Core::begin_shutdown() {
  {
    std::lock_guard lock(mutex);
    if (stopping) return;
    stopping = true;
  }
  net::post(acceptor->get_executor(), [this] {
    beast::error_code ignored;
    acceptor->close(ignored);
  });
  auto live = live_sessions();
  for (auto& s : live) s->stop();
  live.clear();
  {
    std::lock_guard lock(mutex);
    if (sessions.empty()) {
      ioc->stop();
      return;
    }
  }
  net::post(*timers_strand, [this] {
    grace_timer = std::make_unique<net::steady_timer>(*timers_strand, options.shutdown_grace);
    grace_timer->async_wait([this](beast::error_code) { force_close_all(); });
    hard_stop_timer = std::make_unique<net::steady_timer>(
        *timers_strand, options.shutdown_grace + std::chrono::milliseconds(1000));
    hard_stop_timer->async_wait([this](beast::error_code) { ioc->stop(); });
  });
}

void Core::force_close_all() {
  for (auto& s : live_sessions()) s->force_close();
}

// HttpServer.

HttpServer::HttpServer(Router router, HttpServerOptions options)
    : core_(std::make_unique<Core>(std::move(router), options)) {}

HttpServer::~HttpServer() {
  {
    std::lock_guard lock(core_->gate->mutex);
    core_->gate->open = false;
  }
  {
    std::lock_guard lock(core_->mutex);
    core_->stopping = true;
    core_->dead = true;
  }
  // The threads have ended: free sessions still waiting on a handler's answer.
  for (auto& s : core_->live_sessions()) s->drop_self();
  core_->grace_timer.reset();
  core_->hard_stop_timer.reset();
  core_->acceptor.reset();
  core_->timers_strand.reset();
  core_->ioc.reset();  // destroys the sessions still held by pending operations
}

Result<void> HttpServer::listen(const std::string& address, std::uint16_t port) {
  beast::error_code ec;
  const auto ip = net::ip::make_address(address, ec);
  if (ec) return Error{ec.message()};
  const tcp::endpoint endpoint(ip, port);
  auto& acceptor = *core_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (ec) return Error{ec.message()};
  // Lets a restart bind again while old connections linger in TIME_WAIT; a port that another
  // socket listens on is still refused.
  acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (ec) return Error{ec.message()};
  acceptor.bind(endpoint, ec);
  if (ec) {
    beast::error_code ignored;
    acceptor.close(ignored);
    return Error{ec.message()};
  }
  acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    beast::error_code ignored;
    acceptor.close(ignored);
    return Error{ec.message()};
  }
  return success();
}

std::uint16_t HttpServer::port() const {
  beast::error_code ec;
  const auto endpoint = core_->acceptor->local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

void HttpServer::run() {
  if (!core_->acceptor->is_open()) return;
  net::post(core_->acceptor->get_executor(), [core = core_.get()] { core->accept(); });
  auto serve = [this] {
    for (;;) {
      try {
        core_->ioc->run();
        return;
      } catch (...) {
        // A handler let an exception escape; keep serving.
      }
    }
  };
  std::vector<std::thread> workers;
  for (unsigned i = 1; i < core_->options.threads; ++i) {
    try {
      workers.emplace_back(serve);
    } catch (const std::system_error&) {
      break;  // serve with the threads we have
    }
  }
  serve();
  for (auto& t : workers) t.join();
  // The io_context can stop before the acceptor's posted close has run: close it here, so
  // connections still waiting in the listen queue are refused rather than left hanging.
  beast::error_code ignored;
  core_->acceptor->close(ignored);
}

// A shutdown asked before run() stops the io_context, so run() then returns at once.
void HttpServer::shutdown() { core_->begin_shutdown(); }

std::size_t HttpServer::open_connections() const {
  std::lock_guard lock(core_->mutex);
  return core_->sessions.size();
}

}  // namespace quorix_telu
