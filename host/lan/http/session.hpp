#pragma once
// One connection: reads a request head, checks it (the Host, and the credentials its route's
// access asks for), reads the body the route takes, hands the exchange to the route's handler
// and writes its reply (whole, or streamed in chunks), then waits for the next request.
// Everything runs on the connection's strand.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lan/http/beast.hpp"
#include "lan/http/body_budget.hpp"
#include "lan/http/http_exchange.hpp"
#include "lan/http/reply_files.hpp"
#include "lan/http/router.hpp"
#include "lan/http/shared_state.hpp"

namespace quorix_telu::http_detail {

class StreamHandle;

using SteadyClock = std::chrono::steady_clock;

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, HttpSharedState& state)
      : stream_(std::move(socket)),
        state_(state),
        body_timer_(stream_.get_executor()),
        write_timer_(stream_.get_executor()) {
    beast::error_code ec;
    local_ = stream_.socket().local_endpoint(ec);
    // A reply's last segment goes out at once instead of waiting for the client's
    // acknowledgement of the one before (an event, a head sent before its body).
    stream_.socket().set_option(tcp::no_delay(true), ec);
  }

  ~Session() { state_.session_gone(this); }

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

  // For making room: whether the connection has never shown the credentials and waits for
  // the client (a request head, or the rest of a body), and since when: its last answer, or its
  // opening. Read from any thread.
  bool waiting_stranger() const { return waiting_for_client_.load() && !credentialed_.load(); }
  SteadyClock::time_point waiting_since() const {
    return SteadyClock::time_point(SteadyClock::duration(waiting_since_.load()));
  }

  // Closes the connection if it still is a waiting stranger when the strand gets to it (also
  // one that only drains what it sends after a refusal).
  void close_if_waiting_stranger() {
    net::post(stream_.get_executor(), [self = shared_from_this()] {
      const bool reading = self->phase_ == Phase::reading_header || self->phase_ == Phase::reading_body ||
                           self->phase_ == Phase::closing;
      if (reading && self->waiting_stranger()) self->close_socket();
    });
  }

  // Called on the strand, through the exchange and stream handles.
  void send_response(std::uint64_t exchange_id, HttpResponse response);
  void begin_stream(std::uint64_t exchange_id, std::shared_ptr<StreamHandle> handle, unsigned status,
                    const HttpHeaders& headers);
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
  bool take_body_budget(bool credentialed, std::size_t limit);
  void read_body();
  void read_parsed_body();
  void read_sized_body(std::size_t length);
  void read_rest_of_sized_body();
  void on_body(beast::error_code ec);
  void dispatch_request();
  void refuse_after_body(HttpResponse response);
  void refuse_and_close(HttpResponse response);
  void write_response(HttpResponse response, bool keep_alive, bool drain_after);
  void send_file_body(std::shared_ptr<const ReplyFile> file, std::string head, bool keep_alive, bool drain_after);
  void send_file_some(bool keep_alive, bool drain_after);
  void file_body_done(beast::error_code ec, bool keep_alive, bool drain_after);
  void on_written(beast::error_code ec, bool keep_alive, bool drain_after);
  std::size_t announced_body_left() const;
  void half_close_and_drain();
  void drain_some();
  void close_socket();
  void on_stop();

  // A body's bytes must keep coming (see HttpServerOptions::body_min_rate).
  SteadyClock::time_point body_clock_now() const;
  void watch_body_progress();
  void look_at_body_progress();
  void stop_watching_body();
  void count_body_bytes(std::size_t bytes);

  void flush_stream();
  void watch_for_disconnect();
  void end_stream();

  beast::tcp_stream stream_;
  HttpSharedState& state_;
  tcp::endpoint local_;                         // this server's end of the connection
  std::atomic<bool> waiting_for_client_{true};  // for a request head or the rest of a body
  std::atomic<SteadyClock::rep> waiting_since_{SteadyClock::now().time_since_epoch().count()};
  std::atomic<bool> credentialed_{false};  // a request on it showed the credentials
  BodyBudget::Grant body_grant_;           // the bytes of the body being read
  std::string sized_body_;                 // a body of known length, read without the parser
  std::size_t sized_body_got_ = 0;
  bool sized_body_read_ = false;
  // The body's bytes since the last time it was seen keeping the rate, and that time.
  std::size_t body_bytes_since_mark_ = 0;
  SteadyClock::time_point body_mark_;
  bool body_watched_ = false;
  net::steady_timer body_timer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Phase phase_ = Phase::reading_header;
  bool stopping_ = false;
  bool keep_alive_ = false;
  unsigned version_ = 11;
  HttpRequest request_;
  RouteMatch match_;
  std::uint64_t exchange_id_ = 0;
  std::shared_ptr<void> in_flight_;              // the message being written
  std::shared_ptr<const ReplyFile> reply_file_;  // the file its body is being sent from
  std::string reply_head_;                       // the head sent before it
  std::uint64_t reply_file_sent_ = 0;            // of the head and the file, in that order
  std::shared_ptr<Session> self_;                // keeps the session while a handler owes an answer
  std::size_t drained_ = 0;
  std::size_t body_left_to_drain_ = 0;  // what a refused request may still send
  bool skip_body_ = false;              // this request's body is not read (a route that takes none)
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

}  // namespace quorix_telu::http_detail
