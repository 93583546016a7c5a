#include "lan/api/state_preparer.hpp"

#include <string_view>

#include "lan/api/state_api.hpp"

namespace quorix_telu {

StatePreparer::StatePreparer(LanServerState state)
    : state_(std::move(state)), receiver_(state_.events->subscribe()), thread_([this] { run(); }) {}

StatePreparer::~StatePreparer() {
  {
    std::lock_guard lock(signal_->mutex);
    signal_->stopping = true;
  }
  signal_->changed.notify_all();
  thread_.join();
  receiver_.cancel_ready();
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
    // The reading keeps what it makes: the phone's next GET answers it as it stands.
    if (desktop_saved()) (void)load_state_text(state_);
  }
}

bool StatePreparer::desktop_saved() {
  bool saved = false;
  for (;;) {
    auto received = receiver_.try_recv();
    using Status = LanEventReceiver::Status;
    switch (received.status) {
      case Status::message:
        saved =
            saved || std::string_view(*received.message).find("\"source\":\"desktop_save\"") != std::string_view::npos;
        break;
      case Status::lagged:
        saved = true;  // what was missed may have been a save
        break;
      case Status::closed: channel_closed_ = true; return saved;
      case Status::empty: return saved;
    }
  }
}

}  // namespace quorix_telu
