/*
 * This file builds and manages the server-wide state. The constructor creates the io_context,
 * listener, timer strand, body budgets and spare buffer. admit counts each new session against the
 * total and per-address limits, and session_gone undoes that count. Sessions are held by weak
 * pointer under mutex, and callers copy strong pointers out before acting. Shutdown arms a grace
 * timer and a later hard-stop timer, then asks each live session to stop.
 */
#include "lan/http/shared_state.hpp"

#include <algorithm>
#include <thread>
#include <utility>

#include "lan/http/http_refusals.hpp"
#include "lan/http/session.hpp"

namespace quorix_telu::http_detail {

HttpSharedState::HttpSharedState(Router r, HttpServerOptions o) : router(std::move(r)), options(std::move(o)) {
  // Zero threads means one per hardware thread, but at least 2, since hardware_concurrency may
  // report 0.
  if (options.threads == 0) options.threads = std::max(2u, std::thread::hardware_concurrency());
  ioc.emplace(static_cast<int>(options.threads));
  listener.emplace(*this);
  timers_strand.emplace(net::make_strand(*ioc));
  credentialed_bodies = BodyBudget::create(options.credentialed_body_budget);
  open_bodies = BodyBudget::create(options.open_body_budget);
  spare_body = std::make_shared<SpareBuffer>(kMaxCredentialedBodyBytes);
}

std::shared_ptr<Session> HttpSharedState::admit(tcp::socket& socket) {
  std::shared_ptr<Session> session;
  beast::error_code peer_error;
  const net::ip::address peer = socket.remote_endpoint(peer_error).address();
  // A socket whose peer address cannot be read gets no session; it is left to the caller.
  if (peer_error) return session;
  std::lock_guard lock(mutex);
  // One address may hold only its share of the places, so a flood from one client never
  // keeps another out.
  std::size_t& held = sessions_per_peer[peer];
  // Example: with a per-address limit of 4 and 4 sessions from one address, a fifth from it is
  // refused while other addresses still get in up to max_connections.
  if (!stopping && sessions.size() < options.max_connections && held < options.max_connections_per_address) {
    session = std::make_shared<Session>(std::move(socket), *this);
    sessions.emplace(session.get(), SessionEntry{session, peer});
    ++held;
  } else if (held == 0) {
    sessions_per_peer.erase(peer);
  }
  return session;
}

std::size_t HttpSharedState::open_connections_now() const {
  std::lock_guard lock(mutex);
  return sessions.size();
}

void HttpSharedState::close_a_waiting_stranger(const Session* spared) {
  std::shared_ptr<Session> oldest;
  {
    std::lock_guard lock(mutex);
    for (auto& [ptr, entry] : sessions) {
      if (ptr == spared) continue;
      auto candidate = entry.session.lock();
      if (!candidate || !candidate->waiting_stranger()) continue;
      if (!oldest || candidate->waiting_since() < oldest->waiting_since()) oldest = std::move(candidate);
    }
  }
  // The oldest waiting stranger is found under the lock but closed only after the lock is
  // released.
  if (oldest) oldest->close_if_waiting_stranger();
}

std::vector<std::shared_ptr<Session>> HttpSharedState::live_sessions() {
  std::vector<std::shared_ptr<Session>> out;
  std::lock_guard lock(mutex);
  for (auto& [ptr, entry] : sessions)
    if (auto s = entry.session.lock()) out.push_back(std::move(s));
  return out;
}

void HttpSharedState::session_gone(Session* session) {
  std::lock_guard lock(mutex);
  auto found = sessions.find(session);
  if (found != sessions.end()) {
    auto held = sessions_per_peer.find(found->second.peer);
    if (held != sessions_per_peer.end() && --held->second == 0) sessions_per_peer.erase(held);
    sessions.erase(found);
  }
  // During shutdown, the last session to leave stops the io_context, unless the io_context is
  // being destroyed.
  if (stopping && sessions.empty() && !dead) ioc->stop();
}

void HttpSharedState::begin_shutdown() {
  {
    std::lock_guard lock(mutex);
    if (stopping) return;
    stopping = true;
  }
  // Armed before anything closes: a handler that still owes its answer holds no I/O, so
  // without a pending timer run() could return before that answer is sent.
  grace_timer = std::make_unique<net::steady_timer>(*timers_strand, options.shutdown_grace);
  grace_timer->async_wait([this](beast::error_code) { force_close_all(); });
  hard_stop_timer =
      std::make_unique<net::steady_timer>(*timers_strand, options.shutdown_grace + std::chrono::milliseconds(1000));
  // One second after the grace period, the io_context stops even if sessions remain.
  hard_stop_timer->async_wait([this](beast::error_code) { ioc->stop(); });
  listener->close_soon();
  auto live = live_sessions();
  for (auto& s : live) s->stop();
  live.clear();
  std::lock_guard lock(mutex);
  // With no session open, nothing else would stop the io_context before the hard-stop timer.
  if (sessions.empty()) ioc->stop();
}

void HttpSharedState::force_close_all() {
  for (auto& s : live_sessions()) s->force_close();
}

}  // namespace quorix_telu::http_detail
