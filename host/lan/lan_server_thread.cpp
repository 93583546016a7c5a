/*
 * Runs the HTTP server on its own thread and tells the starter the outcome through a promise: a
 * text on failure, an empty value once it listens. ShutdownSignal is a one-shot latch with at most
 * one callback; whether fire comes before or after on_fire, the callback runs. After run returns,
 * the thread drops the callback and resets status, auth and control, so a server that ends by
 * itself leaves the records as a stop does. Test hooks are copied once, under their own mutex,
 * when the thread begins.
 */
#include "lan/lan_server_thread.hpp"

#include <system_error>

#include "lan/api/routes.hpp"
#include "lan/http/http_server.hpp"

namespace quorix_telu {
namespace {

std::mutex g_hooks_mutex;
LanServerTestHooks g_hooks;

LanServerTestHooks current_hooks() {
  std::lock_guard lock(g_hooks_mutex);
  return g_hooks;
}

void mark_stopped_after_failure(const LanServerState& state, const std::string& text) {
  if (auto status = state.status->lock()) {
    (*status)->enabled = false;
    (*status)->starting = false;
    (*status)->pair_code.reset();
    (*status)->last_error = text;
  }
}

void final_updates(const LanServerState& state) {
  if (auto status = state.status->lock()) {
    (*status)->enabled = false;
    (*status)->starting = false;
    (*status)->pair_code.reset();
  }
  if (auto auth = state.auth->lock()) {
    (*auth)->token.reset();
    (*auth)->pair_code.clear();
  }
  std::shared_ptr<LanServerControl> dropped;
  if (auto control = state.control->lock()) dropped = std::move(**control);
  // `dropped` goes here, outside the lock; if it is this thread's own handle it detaches.
}

}  // namespace

void ShutdownSignal::fire() {
  std::function<void()> fn;
  {
    std::lock_guard lock(mutex_);
    if (fired_) return;
    fired_ = true;
    // The callback is taken out under the lock and called after unlocking, so it can call clear or
    // on_fire without locking mutex_ twice.
    fn = std::move(fn_);
  }
  if (fn) fn();
}

void ShutdownSignal::on_fire(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    if (!fired_) {
      fn_ = std::move(fn);
      return;
    }
  }
  // Already fired: the callback runs at once on the caller's thread.
  fn();
}

void ShutdownSignal::clear() {
  // `dropped` is declared before the lock, so the old callback and what it captures are destroyed
  // after the mutex is released.
  std::function<void()> dropped;
  std::lock_guard lock(mutex_);
  dropped = std::move(fn_);
}

void set_lan_server_test_hooks(LanServerTestHooks hooks) {
  std::lock_guard lock(g_hooks_mutex);
  g_hooks = std::move(hooks);
}

void lan_server_thread(std::promise<LanStartReport> report, const LanServerState& state,
                       const std::shared_ptr<ShutdownSignal>& shutdown, std::uint16_t port) {
  const auto hooks = current_hooks();
  // Returning without a report destroys the promise, which the starter sees as no report.
  if (hooks.skip_report && hooks.skip_report()) return;

  std::shared_ptr<HttpServer> server;
  try {
    server = std::make_shared<HttpServer>(build_lan_router(state));
  } catch (const std::system_error& e) {
    report.set_value(e.code().message());
    return;
  } catch (const std::exception&) {
    report.set_value("failed to build the server runtime");
    return;
  }

  if (auto listened = server->listen("0.0.0.0", port); !listened) {
    report.set_value(listened.error());
    mark_stopped_after_failure(state, listened.error());
    return;
  }
  report.set_value(std::nullopt);

  // The lambda holds a reference to the server until clear drops it.
  shutdown->on_fire([server] { server->shutdown(); });
  server->run();
  // Clearing first removes the callback's reference, so reset below can destroy the server on this
  // thread.
  shutdown->clear();
  server.reset();
  final_updates(state);
}

}  // namespace quorix_telu
