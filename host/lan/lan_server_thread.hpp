#pragma once
// The server thread: runs the HTTP server on its own io_context, reports its start once, and
// serves until the shutdown signal.

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "lan/lan_state.hpp"

namespace quorix_telu {

// A one-shot signal without a value. Sending it and dropping the sender both fire it.
class ShutdownSignal {
 public:
  void fire();
  // Runs `fn` once when fired (at once if it already has).
  void on_fire(std::function<void()> fn);
  void clear();

 private:
  std::mutex mutex_;
  bool fired_ = false;
  std::function<void()> fn_;
};

class ShutdownSender {
 public:
  explicit ShutdownSender(std::shared_ptr<ShutdownSignal> signal) : signal_(std::move(signal)) {}
  ShutdownSender(ShutdownSender&&) = default;
  ShutdownSender& operator=(ShutdownSender&&) = default;
  ~ShutdownSender() { send(); }
  void send() {
    if (signal_) signal_->fire();
  }

 private:
  std::shared_ptr<ShutdownSignal> signal_;
};

// One start result: nothing for success, or the failure's text.
using LanStartReport = std::optional<std::string>;

// Test seams for the start's failure paths; empty in normal runs.
struct LanServerTestHooks {
  std::function<bool()> skip_report;  // true: end the thread without reporting
};
void set_lan_server_test_hooks(LanServerTestHooks hooks);

void lan_server_thread(std::promise<LanStartReport> report, const LanServerState& state,
                       const std::shared_ptr<ShutdownSignal>& shutdown, std::uint16_t port);

// The handle of a running server, kept in the state's `control`.
struct LanServerControl {
  ShutdownSender shutdown;
  std::thread thread;

  LanServerControl(ShutdownSender sender, std::thread worker)
      : shutdown(std::move(sender)), thread(std::move(worker)) {}
  // Dropped without a stop (for example by the server thread itself): let the thread go.
  ~LanServerControl() {
    if (thread.joinable()) thread.detach();
  }
};

}  // namespace quorix_telu
