#include "lan/api/event_stream.hpp"

#include <mutex>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

#include "lan/api/lan_credentials.hpp"

namespace quorix_telu {
namespace asio = boost::asio;

namespace {

std::mutex g_keepalive_mutex;
LanKeepalive g_keepalive;  // guarded by g_keepalive_mutex

constexpr std::string_view kMessagePrefix = "event: state\ndata: ";
constexpr std::string_view kMessageSuffix = "\n\n";

}  // namespace

void set_lan_keepalive(LanKeepalive keepalive) {
  std::lock_guard lock(g_keepalive_mutex);
  g_keepalive = std::move(keepalive);
}

LanKeepalive lan_keepalive() {
  std::lock_guard lock(g_keepalive_mutex);
  return g_keepalive;
}

std::string lan_event_message(std::string_view data) {
  std::string out;
  out.reserve(kMessagePrefix.size() + data.size() + kMessageSuffix.size());
  out.append(kMessagePrefix).append(data).append(kMessageSuffix);
  return out;
}

std::string lan_greeting_text(std::uint64_t at_millis) {
  return "{\"at\":" + std::to_string(at_millis) + ",\"type\":\"connected\"}";
}

std::string lan_lagged_text(std::uint64_t at_millis) {
  return "{\"at\":" + std::to_string(at_millis) + ",\"source\":\"lagged\",\"type\":\"state_changed\"}";
}

void handle_lan_events(const LanServerState& state, TokenStreams& streams, const LanEventSender& notices,
                       const HttpExchangePtr& exchange) {
  const std::string opened_with = exchange->request().token;
  // Subscribe before the head goes out, so no notice after the answer is missed.
  auto receiver = notices.subscribe();
  auto body = exchange->start_stream(200, {{"content-type", "text/event-stream"}, {"cache-control", "no-cache"}});
  auto stream = std::make_shared<LanEventStream>(std::move(receiver), body, lan_keepalive());
  stream->start();
  streams.add(opened_with, body);
  // A pairing between the token check and the line above found nothing to end: look again.
  if (!is_current_lan_token(state, opened_with)) body->finish();
}

LanEventStream::LanEventStream(LanEventReceiver receiver, HttpBodyStreamPtr body, LanKeepalive keepalive)
    : executor_(body->executor()), body_(std::move(body)), timing_(std::move(keepalive)) {
  receiver_.emplace(std::move(receiver));
  keepalive_.emplace(executor_);
}

void LanEventStream::start() {
  auto self = shared_from_this();
  // The body keeps the stream alive until it closes, whoever closes it.
  body_->on_closed([self] { self->end(); });
  asio::dispatch(executor_, [self] {
    if (self->ended_) return;
    self->send(std::make_shared<const std::string>(lan_greeting_text(unix_millis_now())));
  });
}

void LanEventStream::stop() {
  asio::dispatch(executor_, [self = shared_from_this()] { self->end(); });
}

void LanEventStream::pump() {
  if (ended_ || writing_ || waiting_) return;
  auto received = receiver_->try_recv();
  using Status = LanEventReceiver::Status;
  switch (received.status) {
    case Status::message: send(std::move(received.message)); break;
    case Status::lagged: send(std::make_shared<const std::string>(lan_lagged_text(unix_millis_now()))); break;
    case Status::closed: {
      auto body = body_;
      end();
      body->finish();
      break;
    }
    case Status::empty: wait_for_news(); break;
  }
}

void LanEventStream::wait_for_news() {
  waiting_ = true;
  // Runs on the sender's thread: only hop over to the body's strand.
  receiver_->on_ready([weak = weak_from_this(), body = std::weak_ptr<HttpBodyStream>(body_)] {
    auto live_body = body.lock();
    if (!live_body) return;
    live_body->post([weak] {
      if (auto self = weak.lock()) {
        self->waiting_ = false;
        self->pump();
      }
    });
  });
}

void LanEventStream::send(std::shared_ptr<const std::string> text) {
  writing_ = true;
  in_flight_ = std::move(text);
  arm_keepalive();
  std::vector<asio::const_buffer> piece;
  if (in_flight_) {
    piece = {asio::buffer(kMessagePrefix), asio::buffer(*in_flight_), asio::buffer(kMessageSuffix)};
  } else {
    piece = {asio::buffer(kLanKeepaliveComment)};
  }
  auto body = body_;  // a write that fails at once ends the stream inside this call
  body->write(std::move(piece), [self = shared_from_this()](bool ok) {
    asio::dispatch(self->executor_, [self, ok] { self->on_written(ok); });
  });
}

void LanEventStream::on_written(bool ok) {
  writing_ = false;
  in_flight_.reset();
  if (!ok) {
    end();
    return;
  }
  pump();
}

std::chrono::steady_clock::time_point LanEventStream::keepalive_now() const {
  return timing_.clock ? timing_.clock() : std::chrono::steady_clock::now();
}

void LanEventStream::arm_keepalive() {
  last_write_ = keepalive_now();
  wait_for_silence();
}

void LanEventStream::wait_for_silence() {
  keepalive_->expires_after(timing_.check.count() > 0 ? timing_.check : timing_.interval);
  keepalive_->async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
    if (ec) return;  // restarted or ended
    auto self = weak.lock();
    if (!self || self->ended_) return;
    // Only silence earns a comment: a write restarts the interval as it begins, and one still
    // under way (a reader that does not read) is looked at again, so the stream goes on with its
    // keep-alives once it has ended.
    const bool silent = !self->writing_ && self->keepalive_now() - self->last_write_ >= self->timing_.interval;
    if (!silent) return self->wait_for_silence();
    self->send(nullptr);
  });
}

void LanEventStream::end() {
  if (ended_) return;
  ended_ = true;
  // Nothing may hold the server's executor once the stream is over.
  keepalive_.reset();
  receiver_.reset();  // drops the subscription and any pending wake-up
  body_.reset();
}

}  // namespace quorix_telu
