#include "lan/http/session.hpp"

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "lan/http/host_check.hpp"
#include "lan/http/http_refusals.hpp"
#include "lan/http/session_handles.hpp"
#include "lan/json/compact_sorted_json.hpp"
#include "lan/json/json_reader.hpp"
#include "lan/json/sorted_json_text.hpp"

namespace quorix_telu::http_detail {
namespace {

constexpr std::size_t kHeaderLimit = 64 * 1024;
constexpr std::size_t kIdleBufferLimit = 4 * 1024;
constexpr std::size_t kBodyReadSize = 64 * 1024;  // the most Beast reads at once
// What a client refused from its head may still send: any body a request may hold, twice over.
constexpr std::size_t kMaxDrainBytes = 2 * kMaxCredentialedBodyBytes;

// A reply on its way out. The body is a view of `text`, which may be shared with a cache:
// writing never copies it. A reply sent from its file writes only its head from here.
struct OutgoingResponse {
  std::shared_ptr<const std::string> text;
  http::response<http::span_body<const char>> message;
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

// `text` shared with whoever keeps it (a cache may), its memory going back to `spare` with the
// last holder: the next large body is read into memory already mapped.
std::shared_ptr<const std::string> share_with_spare(std::string text, std::shared_ptr<SpareBuffer> spare) {
  return std::shared_ptr<const std::string>(new std::string(std::move(text)),
                                            [spare = std::move(spare)](const std::string* gone) {
                                              std::unique_ptr<std::string> owned(const_cast<std::string*>(gone));
                                              spare->give_back(std::move(*owned));
                                            });
}

bool is_closing_error(const beast::error_code& ec) {
  return ec == http::error::end_of_stream || ec == net::error::eof || ec == beast::error::timeout ||
         ec == net::error::operation_aborted || ec == net::error::connection_reset || ec == net::error::broken_pipe ||
         ec == net::error::bad_descriptor || ec == http::error::partial_message;
}

}  // namespace

void Session::read_header() {
  if (stopping_) return close_socket();
  phase_ = Phase::reading_header;
  waiting_for_client_.store(true);
  parser_.emplace();
  skip_body_ = false;
  body_left_to_drain_ = kMaxDrainBytes;
  parser_->header_limit(kHeaderLimit);
  parser_->body_limit(boost::none);
  stream_.expires_after(state_.options.header_timeout);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
}

void Session::on_header(beast::error_code ec) {
  waiting_for_client_.store(false);
  if (ec) {
    if (is_closing_error(ec) || stopping_) return close_socket();
    // The parser refused the head (bad bytes, too long): a bare 400, then close.
    keep_alive_ = false;
    return refuse_and_close(HttpResponse::empty(400));
  }
  auto& req = parser_->get();
  version_ = req.version();
  keep_alive_ = req.keep_alive();
  body_left_to_drain_ = announced_body_left();
  if (!names_this_server(req, local_)) return refuse_and_close(refuse_host());

  request_ = HttpRequest{};
  request_.method = std::string(req.method_string());
  request_.target = std::string(req.target());
  request_.path = std::string(request_path(request_.target));
  request_.query = std::string(request_query(request_.target));
  for (const auto& field : req)
    request_.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));

  match_ = state_.router.match(request_.method, request_.path);
  const bool found = match_.kind == RouteMatch::Kind::found;
  // A request no route takes asks for nothing; the check still tells whether it shows the
  // credentials, for its body limit.
  const Access access = found ? match_.route->access : Access::open;
  const auto& check = state_.router.credential_check();
  Credentials credentials = check ? check(request_, access) : Credentials{};
  if (credentials.shown) credentialed_.store(true);

  const bool json_route = found && takes_json(match_.route->body);
  if (json_route && !is_json_content_type(request_.header("content-type")))
    return refuse_and_close(refuse_content_type());

  const std::size_t body_limit = credentials.shown ? kMaxCredentialedBodyBytes : kMaxRequestBodyBytes;
  const auto length = parser_->content_length();
  const bool too_large = !parser_->is_done() && length && *length > body_limit;
  if (too_large && json_route) return refuse_and_close(refuse_body_too_large());
  // A route that needs the credentials refuses a head without them: no byte of the body is
  // read and the handler never runs.
  if (access != Access::open && !credentials.shown) {
    if (parser_->is_done()) return write_response(std::move(credentials.refusal), keep_alive_, false);
    return refuse_and_close(std::move(credentials.refusal));
  }
  request_.token = std::move(credentials.token);
  if (too_large) {
    // Only JSON routes read a body: any other request is answered without reading it, on a
    // connection that then closes (draining what the client still sends).
    skip_body_ = true;
    keep_alive_ = false;
    return dispatch_request();
  }
  if (parser_->is_done()) return dispatch_request();

  if (!take_body_budget(credentials.shown, body_limit)) return refuse_and_close(refuse_busy());
  parser_->body_limit(body_limit);

  const std::string* expect = request_.header("expect");
  if (expect && version_ >= 11 && beast::iequals(*expect, "100-continue")) {
    auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, version_);
    stream_.expires_after(state_.options.write_timeout);
    http::async_write(stream_, *cont, [self = shared_from_this(), cont](beast::error_code wec, std::size_t) {
      if (wec) return self->close_socket();
      self->read_body();
    });
    return;
  }
  read_body();
}

// A body without a length may grow to the limit: it is granted the limit. A small body from a
// stranger takes its connection's own share: the places bound what those hold together.
bool Session::take_body_budget(bool credentialed, std::size_t limit) {
  const auto length = parser_->content_length();
  const std::size_t bytes = length ? static_cast<std::size_t>(*length) : limit;
  if (!credentialed && bytes <= state_.options.open_body_share) return true;
  auto& budget = credentialed ? *state_.credentialed_bodies : *state_.open_bodies;
  return budget.try_take(bytes, body_grant_);
}

// What the client may still send of the body its head announced, should the request be refused
// now: none when it waits for "100 Continue" (a refused one never sends it), else the length
// less what came with the head; up to the cap when the head gives no length.
std::size_t Session::announced_body_left() const {
  if (parser_->is_done()) return 0;
  const auto& req = parser_->get();
  if (version_ >= 11 && beast::iequals(req[http::field::expect], "100-continue")) return 0;
  const auto length = parser_->content_length();
  if (!length) return kMaxDrainBytes;
  const std::uint64_t left = *length - std::min<std::uint64_t>(*length, buffer_.size());
  return static_cast<std::size_t>(std::min<std::uint64_t>(left, kMaxDrainBytes));
}

void Session::read_body() {
  body_left_to_drain_ = kMaxDrainBytes;  // once the body is read, a refusal comes in its middle
  phase_ = Phase::reading_body;
  waiting_for_client_.store(true);
  stream_.expires_after(state_.options.body_timeout);
  watch_body_progress();
  if (const auto length = parser_->content_length()) return read_sized_body(static_cast<std::size_t>(*length));
  // The parser reads at most what the buffer has room for (512 bytes after a small head):
  // without room, a 2 MiB body would take thousands of reads, each with a timer and a wake-up.
  buffer_.reserve(kBodyReadSize);
  read_parsed_body();
}

void Session::read_parsed_body() {
  http::async_read_some(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t n) {
    self->count_body_bytes(n);
    if (ec || self->parser_->is_done()) return self->on_body(ec);
    self->read_parsed_body();
  });
}

// A body whose length the head gives goes straight into a buffer of that size: what already
// arrived with the head first, then the socket reads into the rest, as much as each brings.
void Session::read_sized_body(std::size_t length) {
  sized_body_ = state_.spare_body->take(length);
  sized_body_read_ = true;
  const std::size_t early = std::min(length, buffer_.size());
  net::buffer_copy(net::buffer(sized_body_.data(), early), buffer_.data());
  buffer_.consume(early);
  sized_body_got_ = early;
  read_rest_of_sized_body();
}

void Session::read_rest_of_sized_body() {
  if (sized_body_got_ == sized_body_.size()) {
    stop_watching_body();
    return dispatch_request();
  }
  stream_.async_read_some(net::buffer(sized_body_.data() + sized_body_got_, sized_body_.size() - sized_body_got_),
                          [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                            if (ec) return self->close_socket();  // the client left or stalled mid-body
                            self->sized_body_got_ += n;
                            self->count_body_bytes(n);
                            self->read_rest_of_sized_body();
                          });
}

void Session::on_body(beast::error_code ec) {
  stop_watching_body();
  waiting_for_client_.store(false);
  if (ec == http::error::body_limit) return refuse_and_close(refuse_body_too_large());
  if (ec) {
    if (is_closing_error(ec)) return close_socket();
    return refuse_and_close(refuse_unreadable_body(ec.message()));
  }
  dispatch_request();
}

void Session::dispatch_request() {
  waiting_for_client_.store(false);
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
    case RouteMatch::Kind::not_found: return write_response(HttpResponse::empty(404), keep_alive_, skip_body_);
    case RouteMatch::Kind::method_not_allowed: return write_response(HttpResponse::empty(405), keep_alive_, skip_body_);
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
    if (const auto length = compact_sorted_length(request_.body)) {
      // Already the text the reader would write (the phone sends it so): the body is that text.
      request_.body.resize(*length);
      request_.json_text = share_with_spare(std::move(request_.body), state_.spare_body);
    } else {
      auto read = read_json_as_sorted_text(request_.body);
      if (!read.ok) return refuse_after_body(refuse_json_syntax(read.error));
      request_.json_text = std::make_shared<const std::string>(std::move(read.text));
    }
  }
  request_.params = std::move(match_.params);

  phase_ = Phase::handling;
  stream_.expires_never();
  self_ = shared_from_this();
  const auto id = ++exchange_id_;
  HttpExchangePtr exchange = std::make_shared<Exchange>(weak_from_this(), state_.gate, id, std::move(request_),
                                                        std::move(body_grant_), state_.spare_body);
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
  // The wait for the next request counts from here, before the client can see this answer, so
  // of two clients served one after the other the first one has waited longer.
  waiting_since_.store(SteadyClock::now().time_since_epoch().count());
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
  // A 304 has no body; a length it gave would have to be that of the body a 200 would carry.
  if (response.status == 304) res.erase(http::field::content_length);
  in_flight_ = out;
  if (auto file = state_.reply_files.file_for(out->text)) {
    std::ostringstream head;
    head << res.base();
    return send_file_body(std::move(file), std::move(head).str(), keep_alive, drain_after);
  }
  stream_.expires_after(state_.options.write_timeout);
  http::async_write(stream_, res,
                    [self = shared_from_this(), keep_alive, drain_after](beast::error_code ec, std::size_t) {
                      self->on_written(ec, keep_alive, drain_after);
                    });
}

// The head and then the body from its file go out from this thread, as fast as the socket takes
// them, within the time a whole reply may take.
void Session::send_file_body(std::shared_ptr<const ReplyFile> file, std::string head, bool keep_alive,
                             bool drain_after) {
  reply_file_ = std::move(file);
  reply_head_ = std::move(head);
  reply_file_sent_ = 0;
  if (!stream_.socket().non_blocking()) {
    beast::error_code ec;
    stream_.socket().non_blocking(true, ec);
    if (ec) return on_written(ec, keep_alive, drain_after);
  }
  write_timer_.expires_after(state_.options.write_timeout);
  write_timer_.async_wait([self = shared_from_this()](beast::error_code timer_ec) {
    // A wait that ended as it was cancelled may still come here without an error: the time set
    // for this reply is what must have passed.
    const bool late = self->reply_file_ && self->write_timer_.expiry() <= SteadyClock::now();
    if (!timer_ec && late) self->close_socket();  // the wait for room then ends with an error
  });
  send_file_some(keep_alive, drain_after);
}

void Session::send_file_some(bool keep_alive, bool drain_after) {
  switch (reply_file_->send_to(stream_.socket().native_handle(), reply_head_, reply_file_sent_)) {
    case ReplyFile::Sent::all: return file_body_done({}, keep_alive, drain_after);
    case ReplyFile::Sent::failed: return file_body_done(net::error::broken_pipe, keep_alive, drain_after);
    case ReplyFile::Sent::wait_for_room: break;
  }
  stream_.socket().async_wait(tcp::socket::wait_write,
                              [self = shared_from_this(), keep_alive, drain_after](beast::error_code ec) {
                                if (ec) return self->file_body_done(ec, keep_alive, drain_after);
                                self->send_file_some(keep_alive, drain_after);
                              });
}

void Session::file_body_done(beast::error_code ec, bool keep_alive, bool drain_after) {
  reply_file_.reset();
  reply_head_.clear();
  write_timer_.cancel();
  on_written(ec, keep_alive, drain_after);
}

void Session::on_written(beast::error_code ec, bool keep_alive, bool drain_after) {
  in_flight_.reset();
  if (ec) return close_socket();
  if (drain_after) return half_close_and_drain();
  if (!keep_alive || stopping_) {
    // The request was read whole: nothing left to drain.
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    return close_socket();
  }
  read_header();
}

// After an early refusal the client may still be sending its body: say so, close our side
// and read what is left for a moment, so the client sees the reply instead of a reset.
void Session::refuse_and_close(HttpResponse response) {
  keep_alive_ = false;
  write_response(std::move(response), false, true);
}

// A client that sends its whole body before it reads (most do without "Expect: 100-continue")
// reads the refusal only once it has sent it: the rest is read, under a body's own rules, until
// it has come or the client closes; closing earlier, with bytes unread, would reset the
// connection under the reply. What was kept of the body goes back at once.
void Session::half_close_and_drain() {
  phase_ = Phase::closing;
  body_grant_ = {};
  parser_.reset();
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  if (ec) return close_socket();
  drained_ = 0;
  if (body_left_to_drain_ == 0) return close_socket();
  waiting_for_client_.store(true);
  stream_.expires_after(state_.options.body_timeout);
  watch_body_progress();
  drain_some();
}

void Session::drain_some() {
  stream_.async_read_some(net::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
    self->drained_ += n;
    self->count_body_bytes(n);
    if (ec || self->drained_ >= self->body_left_to_drain_) return self->close_socket();
    self->drain_some();
  });
}

// The bytes of a body being read go back to the budget before the client can see the close.
void Session::close_socket() {
  phase_ = Phase::closing;
  waiting_for_client_.store(false);
  body_grant_ = {};
  beast::error_code ec;
  stream_.socket().close(ec);
  write_timer_.cancel();
  stop_watching_body();
}

SteadyClock::time_point Session::body_clock_now() const {
  return state_.options.body_clock ? state_.options.body_clock() : SteadyClock::now();
}

void Session::watch_body_progress() {
  body_watched_ = true;
  body_bytes_since_mark_ = 0;
  body_mark_ = body_clock_now();
  look_at_body_progress();
}

// Every `body_rate_check`, until the body is read or the connection closes: a body that has not
// brought a window's worth of bytes within the window since it last did has stalled.
void Session::look_at_body_progress() {
  body_timer_.expires_after(state_.options.body_rate_check);
  body_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
    // A wait that ended as it was cancelled still comes here without an error.
    if (ec || !self->body_watched_) return;
    if (self->body_clock_now() - self->body_mark_ >= self->state_.options.body_rate_window) return self->close_socket();
    self->look_at_body_progress();
  });
}

void Session::stop_watching_body() {
  body_watched_ = false;
  body_timer_.cancel();
}

void Session::count_body_bytes(std::size_t bytes) {
  body_bytes_since_mark_ += bytes;
  const auto window_ms = static_cast<std::size_t>(state_.options.body_rate_window.count());
  if (body_bytes_since_mark_ * 1000 < state_.options.body_min_rate * window_ms) return;
  body_bytes_since_mark_ = 0;
  body_mark_ = body_clock_now();
}

void Session::on_stop() {
  stopping_ = true;
  switch (phase_) {
    case Phase::reading_header: return close_socket();
    case Phase::streaming: return stream_finish();
    default: return;  // the answer in progress completes, then the connection closes
  }
}

}  // namespace quorix_telu::http_detail
