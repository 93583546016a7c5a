#include "lan/api/state_preparer.hpp"

#include "lan/api/event_stream.hpp"
#include "lan/api/state_api.hpp"

namespace quorix_telu {
namespace {

// A channel of its own that keeps as many notices as `events` does.
LanEventSender channel_like(const LanEventSender& events) {
  return make_broadcast_channel<std::string>(events.capacity()).first;
}

}  // namespace

StatePreparer::StatePreparer(LanServerState state)
    : state_(std::move(state)),
      receiver_(state_.store.changes->subscribe()),
      notices_(channel_like(*state_.store.changes)),
      thread_([this] { run(); }) {}

StatePreparer::~StatePreparer() {
  {
    std::lock_guard lock(signal_->mutex);
    signal_->stopping = true;
  }
  signal_->changed.notify_all();
  thread_.join();
  receiver_.cancel_ready();
  // The server run is over: what it kept to make the next copy fast is not needed any more.
  release_state_text_memory();
}

void StatePreparer::run() {
  for (;;) {
    if (!channel_closed_) {
      receiver_.on_ready([signal = signal_] {
        {
          std::lock_guard lock(signal->mutex);
          signal->news = true;
        }
        signal->changed.notify_all();
      });
    }
    {
      std::unique_lock lock(signal_->mutex);
      signal_->changed.wait(lock, [this] { return signal_->news || signal_->stopping; });
      if (signal_->stopping) return;
      signal_->news = false;
    }
    auto taken = take_notices();
    if (taken.empty()) continue;
    // Every notice announces a stored change. The reading keeps what it makes, and the GET
    // the notice brings answers it as it stands (a failed one is tried again by that GET).
    (void)load_state_text(state_);
    for (auto& notice : taken) notices_.send_shared(std::move(notice));
  }
}

std::vector<std::shared_ptr<const std::string>> StatePreparer::take_notices() {
  std::vector<std::shared_ptr<const std::string>> taken;
  for (;;) {
    auto received = receiver_.try_recv();
    using Status = LanEventReceiver::Status;
    switch (received.status) {
      case Status::message: taken.push_back(std::move(received.message)); break;
      case Status::lagged:
        taken.push_back(std::make_shared<const std::string>(lan_lagged_text(unix_millis_now())));
        break;
      case Status::closed: channel_closed_ = true; return taken;
      case Status::empty: return taken;
    }
  }
}

}  // namespace quorix_telu
