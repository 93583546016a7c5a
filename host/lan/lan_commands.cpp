/*
 * Starts and stops the LAN server thread and keeps the shared auth, status and control records in
 * step with it. A start checks the PIN and port and returns the current status if a server is
 * already running. It then writes a fresh pair code and the discovered addresses, spawns
 * lan_server_thread, and waits up to kStartWait for its report; every failure goes into the status
 * through record_start_failure. A stop takes the control handle out under its lock, then signals
 * and joins outside it, then clears auth and status.
 */
#include "lan/lan_commands.hpp"

#include <chrono>
#include <future>
#include <system_error>
#include <thread>

#include "lan/api/pairing_secrets.hpp"
#include "lan/lan_addresses.hpp"
#include "lan/lan_server_thread.hpp"
#include "text/text_rules.hpp"

namespace quorix_telu {
namespace {

constexpr std::chrono::seconds kStartWait{5};

// The status after a start that did not end with a running server.
Result<void> record_start_failure(const LanServerState& state, const std::string& text) {
  auto status = state.status->lock();
  if (!status) return Error{"Unable to lock LAN status"};
  (*status)->enabled = false;
  (*status)->starting = false;
  (*status)->pair_code.reset();
  (*status)->last_error = text;
  return success();
}

}  // namespace

Result<LanServerStatus> start_lan_server(const std::string& pin_argument, std::optional<std::uint16_t> port_argument,
                                         const LanServerState& state) {
  const std::string pin = trim_unicode_whitespace(pin_argument);
  // The PIN is trimmed first, then counted in code points. Example: " 12 " counts 2 and is
  // refused, while "é123" counts 4.
  if (count_code_points(pin) < 4) return Error{"PIN must be at least 4 characters"};
  const std::uint16_t port = port_argument.value_or(kDefaultLanPort);
  // A uint16_t already caps the port at 65535, so only the lower bound needs a test.
  if (port < 1024) return Error{"Port must be between 1024 and 65535"};

  {
    auto control = state.control->lock();
    if (!control) return Error{"Unable to lock LAN control"};
    if (**control) return get_lan_server_status(state);  // already running: nothing changes
  }

  const std::string code = new_pair_code();
  LanDiscovery found = discover_lan_urls(port);

  {
    auto auth = state.auth->lock();
    if (!auth) return Error{"Unable to lock LAN auth"};
    (*auth)->pair_code = code;
    (*auth)->pin = pin;
    (*auth)->token.reset();
  }
  {
    auto status = state.status->lock();
    if (!status) return Error{"Unable to lock LAN status"};
    LanServerStatus& s = **status;
    s.enabled = false;
    // The server stays not enabled, only starting, until the thread reports that it listens.
    s.starting = true;
    s.host = "0.0.0.0";
    s.port = port;
    s.lan_url = std::move(found.lan_url);
    s.lan_urls = std::move(found.lan_urls);
    s.pair_code = code;
    s.token_issued = false;
    s.network_warning = std::move(found.network_warning);
    s.last_error.reset();
    s.pairing_blocked_until.reset();
    s.failed_pairings = 0;
  }

  auto signal = std::make_shared<ShutdownSignal>();
  ShutdownSender sender(signal);
  std::promise<LanStartReport> report;
  auto report_future = report.get_future();
  std::thread worker;
  try {
    // std::thread copies `state`, so the thread's reference points into its own copy.
    worker = std::thread(lan_server_thread, std::move(report), state, signal, port);
  } catch (const std::system_error&) {
    const std::string text = "failed to spawn thread";
    if (auto recorded = record_start_failure(state, text); !recorded) return Error{recorded.error()};
    return Error{"Unable to start LAN server: " + text};
  }

  std::optional<LanStartReport> outcome;
  if (report_future.wait_for(kStartWait) == std::future_status::ready) {
    try {
      outcome = report_future.get();
    } catch (const std::future_error&) {
      // The thread ended without a report: same as no report at all.
    }
  }

  if (!outcome) {
    // The signal latches. If the thread starts listening after this, registering its callback
    // calls it at once, so join still returns.
    sender.send();
    worker.join();
    if (auto recorded = record_start_failure(state, "LAN server startup timed out"); !recorded)
      return Error{recorded.error()};
    return Error{"Unable to start LAN server: startup timed out"};
  }
  // A report holding text is the thread's failure; an empty report means it listens. After a
  // failure report the thread returns at once, so join does not wait on a server.
  if (*outcome) {
    const std::string text = **outcome;
    worker.join();
    if (auto recorded = record_start_failure(state, text); !recorded) return Error{recorded.error()};
    return Error{"Unable to start LAN server: " + text};
  }

  auto control = state.control->lock();
  if (!control) {
    // A joinable std::thread may not be destroyed, so it is detached before `worker` goes.
    worker.detach();
    return Error{"Unable to lock LAN control"};  // `sender` goes now and stops the server
  }
  **control = std::make_shared<LanServerControl>(std::move(sender), std::move(worker));
  {
    auto status = state.status->lock();
    if (!status) return Error{"Unable to lock LAN status"};
    (*status)->enabled = true;
    (*status)->starting = false;
    (*status)->last_error.reset();
  }
  return get_lan_server_status(state);
}

Result<LanServerStatus> stop_lan_server(const LanServerState& state) {
  std::shared_ptr<LanServerControl> running;
  {
    auto control = state.control->lock();
    if (!control) return Error{"Unable to lock LAN control"};
    // The handle is moved out under the lock, so a second stop finds nothing and only clears.
    // Joining happens after the lock is released because the thread's own final updates lock
    // control.
    running = std::move(**control);
    **control = nullptr;
  }
  if (running) {
    running->shutdown.send();
    // Joining before clearing auth and status keeps the thread's final updates from landing after
    // this stop's.
    if (running->thread.joinable()) running->thread.join();
    running.reset();
  }
  {
    auto auth = state.auth->lock();
    if (!auth) return Error{"Unable to lock LAN auth"};
    (*auth)->token.reset();
    (*auth)->pair_code.clear();
    (*auth)->pin.clear();
  }
  {
    auto status = state.status->lock();
    if (!status) return Error{"Unable to lock LAN status"};
    LanServerStatus& s = **status;
    s.enabled = false;
    s.starting = false;
    s.token_issued = false;
    s.lan_url.reset();
    s.pair_code.reset();
    s.network_warning.reset();
    s.last_error.reset();
    s.lan_urls.clear();
    s.pairing_blocked_until.reset();
    s.failed_pairings = 0;
  }
  return get_lan_server_status(state);
}

}  // namespace quorix_telu
