/*
 * These Session methods carry a streamed reply. begin_stream writes a chunked head; stream_write
 * queues pieces; flush_stream sends one chunk at a time, each timed by write_timer_. stream_finish
 * makes flush_stream send the last chunk once the queue drains. Every exit goes through
 * end_stream, which runs once, guarded by stream_ended_: it closes the socket, fails the queued
 * pieces and runs the closed callbacks.
 */
#include <utility>

#include "lan/http/session.hpp"
#include "lan/http/session_handles.hpp"

// The streamed reply of a session: a chunked body whose pieces the handler writes as they
// come, until it finishes, the client leaves or the server stops.

namespace quorix_telu::http_detail {
namespace {

// Beyond 4 MiB queued, the stream ends rather than grow; a handler writing faster than its client
// reads loses the connection.
constexpr std::size_t kMaxQueuedStreamBytes = 4 * 1024 * 1024;

}  // namespace

void Session::begin_stream(std::uint64_t exchange_id, std::shared_ptr<StreamHandle> handle, unsigned status,
                           const HttpHeaders& headers) {
  // Kept even when the stream is refused, so end_stream can mark the handle closed.
  stream_handle_ = std::move(handle);
  // A stale exchange id, or a session not in the handling phase, refuses the stream.
  if (exchange_id != exchange_id_ || phase_ != Phase::handling) return end_stream();
  // From here the session is kept alive by the shared_from_this captures of its pending I/O; self_
  // is released when hold leaves scope.
  auto hold = std::move(self_);
  phase_ = Phase::streaming;
  // A stream may stay open indefinitely, so the stream's own expiry is off and each write is timed
  // by write_timer_ instead.
  stream_.expires_never();
  stream_head_ = std::make_shared<http::response<http::empty_body>>();
  stream_head_->version(version_);
  stream_head_->result(status);
  for (auto& [name, value] : headers) stream_head_->insert(name, value);
  stream_head_->chunked(true);
  // Head and serializer are held in members because async_write_header uses them until its handler
  // runs.
  stream_serializer_ = std::make_shared<http::response_serializer<http::empty_body>>(*stream_head_);
  writing_ = true;
  write_timer_.expires_after(state_.options.write_timeout);
  write_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
    // The timeout acts only if the write is still outstanding; a cancelled wait brings an error
    // and does nothing.
    if (!ec && self->writing_) self->end_stream();
  });
  http::async_write_header(stream_.socket(), *stream_serializer_,
                           [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             self->writing_ = false;
                             self->write_timer_.cancel();
                             if (ec) return self->end_stream();
                             self->head_written_ = true;
                             self->watch_for_disconnect();
                             // A stop that arrived during the head write becomes a finish: queued
                             // pieces go out, then the last chunk.
                             if (self->stopping_) self->finishing_ = true;
                             self->flush_stream();
                           });
}

void Session::watch_for_disconnect() {
  auto on_read = [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (self->stream_ended_) return;
    if (ec) return self->end_stream();
    // Read bytes are discarded; only an error or EOF matters, and it ends the stream so a departed
    // client is noticed between writes.
    self->watch_for_disconnect();  // a streaming client has nothing to say; ignore it
  };
  stream_.socket().async_read_some(net::buffer(scratch_), std::move(on_read));
}

void Session::stream_write(std::vector<net::const_buffer> piece, std::function<void(bool)> done) {
  // Once finish() was asked for, nothing more goes out but what was already queued.
  if (stream_ended_ || finishing_ || phase_ != Phase::streaming) {
    // done is posted, not called, so it never runs inside the caller's own write call.
    if (done) net::post(stream_.get_executor(), [done = std::move(done)] { done(false); });
    return;
  }
  std::size_t bytes = 0;
  for (const auto& b : piece) bytes += b.size();
  queued_bytes_ += bytes;
  queue_.push_back(Piece{std::move(piece), std::move(done), bytes});
  // The piece is queued first, so end_stream reports false to its done too. Example: 3 MiB queued
  // plus a 2 MiB piece is 5 MiB, over the limit, and the stream ends.
  if (queued_bytes_ > kMaxQueuedStreamBytes) return end_stream();
  flush_stream();
}

void Session::flush_stream() {
  // At most one write is outstanding, and no chunk goes out before the head.
  if (writing_ || stream_ended_ || !head_written_) return;
  if (queue_.empty()) {
    if (!finishing_) return;
    writing_ = true;
    // The result of the last chunk is ignored: either way the stream is over.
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
    // Recurses once per empty piece until a piece with bytes or the queue's end.
    return flush_stream();
  }
  writing_ = true;
  write_timer_.expires_after(state_.options.write_timeout);
  write_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (!ec && self->writing_) self->end_stream();
  });
  net::async_write(stream_.socket(), http::make_chunk(front.buffers),
                   [self = shared_from_this()](beast::error_code ec, std::size_t) {
                     self->writing_ = false;
                     self->write_timer_.cancel();
                     // end_stream already emptied the queue and called each done, so the front
                     // must not be touched.
                     if (self->stream_ended_) return;
                     Piece done_piece = std::move(self->queue_.front());
                     self->queue_.pop_front();
                     self->queued_bytes_ -= done_piece.bytes;
                     // The piece's done learns whether its own chunk was written before an error
                     // ends the stream.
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
  // Queue and callbacks are moved out before any callback runs, so one that writes or registers
  // again finds stream_ended_ set rather than the list being iterated.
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

}  // namespace quorix_telu::http_detail
