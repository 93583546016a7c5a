/*
 * Exchange and StreamHandle hold a session only by weak pointer together with the shared Gate.
 * Every action they take goes through post_to_session, which checks the gate, locks the session
 * and posts the work to the session's executor. An Exchange answers at most once, through respond,
 * start_stream or its destructor's fallback. When a post is refused, write and on_closed call the
 * handler's callback at once so it still hears the outcome.
 */
#pragma once
// What a handler holds of a session: the exchange it answers and the stream it writes. Each
// reaches the session on its strand, and only while the session and the server are alive.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "lan/http/beast.hpp"
#include "lan/http/body_budget.hpp"
#include "lan/http/http_exchange.hpp"
#include "lan/http/session.hpp"
#include "lan/http/shared_state.hpp"
#include "lan/http/spare_buffer.hpp"

namespace quorix_telu::http_detail {

// Runs `fn(session)` on the session's strand while the server is alive; otherwise drops it.
template <class Fn>
bool post_to_session(const std::shared_ptr<Gate>& gate, const std::weak_ptr<Session>& weak, Fn&& fn) {
  // The gate's mutex is held across the open check and the post, so a post happens only while open
  // is seen true under the lock, never between a close and its check.
  std::lock_guard lock(gate->mutex);
  if (!gate->open) return false;
  auto session = weak.lock();
  if (!session) return false;
  // The lambda owns a strong pointer, so the session stays alive until fn has run on its executor,
  // even if every other owner lets go meanwhile.
  net::post(session->executor(), [session, fn = std::forward<Fn>(fn)]() mutable { fn(*session); });
  return true;
}

class StreamHandle : public HttpBodyStream {
 public:
  StreamHandle(std::weak_ptr<Session> session, std::shared_ptr<Gate> gate)
      : session_(std::move(session)), gate_(std::move(gate)) {}

  void write(std::vector<net::const_buffer> piece, std::function<void(bool)> done) override {
    // done lives behind a shared_ptr so it is still reachable here when post_to_session declines
    // and drops the lambda unrun.
    auto shared_done = std::make_shared<std::function<void(bool)>>(std::move(done));
    const bool posted = post_to_session(gate_, session_, [piece = std::move(piece), shared_done](Session& s) mutable {
      s.stream_write(std::move(piece), std::move(*shared_done));
    });
    // A posted write hands done to the session; only a refused one calls it here, with false, on
    // the caller's thread.
    if (!posted && *shared_done) (*shared_done)(false);
  }
  void finish() override {
    post_to_session(gate_, session_, [](Session& s) { s.stream_finish(); });
  }
  void on_closed(std::function<void()> fn) override {
    auto shared_fn = std::make_shared<std::function<void()>>(std::move(fn));
    const bool posted =
        post_to_session(gate_, session_, [shared_fn](Session& s) { s.stream_on_closed(std::move(*shared_fn)); });
    // A callback that cannot be registered runs at once, since there is no live stream left to
    // close later.
    if (!posted && *shared_fn) (*shared_fn)();
  }
  net::any_io_executor executor() const override {
    std::lock_guard lock(gate_->mutex);
    // An empty executor stands for a closed gate or a session that is gone.
    if (!gate_->open) return {};
    auto s = session_.lock();
    return s ? s->executor() : net::any_io_executor();
  }
  void post(std::function<void()> fn) override {
    // The flag is checked when fn runs, so work posted before end_stream marked the handle closed
    // is skipped.
    post_to_session(gate_, session_, [fn = std::move(fn), flag = closed_](Session&) {
      if (!flag->load()) fn();
    });
  }
  bool closed() const override { return closed_->load(); }
  void mark_closed() { closed_->store(true); }

 private:
  // Shared so that lambdas already posted can still read it after the handle itself is destroyed.
  std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
  std::weak_ptr<Session> session_;
  std::shared_ptr<Gate> gate_;
};

class Exchange : public HttpExchange {
 public:
  Exchange(std::weak_ptr<Session> session, std::shared_ptr<Gate> gate, std::uint64_t id, HttpRequest request,
           BodyBudget::Grant body_grant, std::shared_ptr<SpareBuffer> spare_body)
      : session_(std::move(session)),
        gate_(std::move(gate)),
        id_(id),
        request_(std::move(request)),
        body_grant_(std::move(body_grant)),
        spare_body_(std::move(spare_body)) {}

  ~Exchange() override {
    // A handler that drops its exchange unanswered still gets a 500 sent for this id.
    if (!answered_.exchange(true)) post_response(HttpResponse::empty(500));
    // The body's storage goes back to the spare buffer; give_back keeps it only if it is larger
    // than the kept one and within the limit.
    spare_body_->give_back(std::move(request_.body));
  }

  const HttpRequest& request() const override { return request_; }

  void respond(HttpResponse response) override {
    if (answered_.exchange(true)) return;
    post_response(std::move(response));
  }

  HttpBodyStreamPtr start_stream(unsigned status, HttpHeaders headers) override {
    auto handle = std::make_shared<StreamHandle>(session_, gate_);
    // A second answer gets a handle that is already marked closed, so closed() is true and its
    // post() work is skipped.
    if (answered_.exchange(true)) {
      handle->mark_closed();
      return handle;
    }
    const auto id = id_;
    const bool posted =
        post_to_session(gate_, session_, [id, handle, status, headers = std::move(headers)](Session& s) {
          s.begin_stream(id, handle, status, headers);
        });
    // With the session or server gone, the handler sees closed() at once instead of waiting.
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
  // Claimed by exchange() in respond, start_stream or the destructor, so exactly one of them sends
  // an answer even across threads.
  std::atomic<bool> answered_{false};
};

}  // namespace quorix_telu::http_detail
