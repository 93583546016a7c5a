#include "lan/http/http_server.hpp"

#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "lan/http/reply_files.hpp"
#include "lan/http/session.hpp"
#include "lan/http/shared_state.hpp"

namespace quorix_telu {

using http_detail::HttpSharedState;

HttpServer::HttpServer(Router router, HttpServerOptions options)
    : state_(std::make_unique<HttpSharedState>(std::move(router), std::move(options))) {}

HttpServer::~HttpServer() {
  {
    std::lock_guard lock(state_->gate->mutex);
    state_->gate->open = false;
  }
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->dead = true;
  }
  // The threads have ended: free sessions still waiting on a handler's answer.
  for (auto& s : state_->live_sessions()) s->drop_self();
  state_->grace_timer.reset();
  state_->hard_stop_timer.reset();
  state_->listener.reset();
  state_->timers_strand.reset();
  state_->ioc.reset();  // destroys the sessions still held by pending operations
}

Result<void> HttpServer::listen(const std::string& address, std::uint16_t port) {
  return state_->listener->listen(address, port);
}

std::uint16_t HttpServer::port() const { return state_->listener->port(); }

void HttpServer::run() {
  if (!state_->listener->is_open()) return;
  state_->listener->start();
  auto serve = [this] {
    const http_detail::PipeSignalBlocked pipe_signal_blocked;
    for (;;) {
      try {
        state_->ioc->run();
        return;
      } catch (...) {
        // A handler let an exception escape; keep serving.
      }
    }
  };
  std::vector<std::thread> workers;
  for (unsigned i = 1; i < state_->options.threads; ++i) {
    try {
      workers.emplace_back(serve);
    } catch (const std::system_error&) {
      break;  // serve with the threads we have
    }
  }
  serve();
  for (auto& t : workers) t.join();
  // The io_context can stop before the listener's posted close has run: close it here, so
  // connections still waiting in the listen queue are refused rather than left hanging.
  state_->listener->close();
}

// A shutdown asked before run() stops the io_context, so run() then returns at once.
void HttpServer::shutdown() { state_->begin_shutdown(); }

std::size_t HttpServer::open_connections() const {
  std::lock_guard lock(state_->mutex);
  return state_->sessions.size();
}

}  // namespace quorix_telu
