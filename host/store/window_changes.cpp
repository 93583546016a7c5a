#include "store/window_changes.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace quorix_telu {
namespace {

std::uint64_t millis_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return millis < 0 ? 0 : static_cast<std::uint64_t>(millis);
}

std::string window_payload(const std::string& source, std::uint64_t at) {
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["source"] = source;
  payload["at"] = at;
  return payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Keeps itself alive through the callback it leaves on the channel; the channel's last sender
// going away wakes it a final time and lets it go.
class WindowFollower : public std::enable_shared_from_this<WindowFollower> {
 public:
  WindowFollower(DocumentChangeReceiver receiver, AppHandlePtr app)
      : receiver_(std::move(receiver)), app_(std::move(app)) {}

  void wait() {
    receiver_.on_ready([self = shared_from_this()] { self->drain(); });
  }

 private:
  using Status = DocumentChangeReceiver::Status;

  void drain() {
    for (;;) {
      auto received = receiver_.try_recv();
      switch (received.status) {
        case Status::message: tell(*received.message); break;
        case Status::lagged: emit(window_payload("lagged", millis_now())); break;
        case Status::empty: wait(); return;
        case Status::closed: return;
      }
    }
  }

  void tell(const std::string& notice) {
    try {
      const auto parsed = nlohmann::json::parse(notice);
      const std::string source = parsed.at("source").get<std::string>();
      if (source == kDesktopSaveSource) return;
      emit(window_payload(source, parsed.at("at").get<std::uint64_t>()));
    } catch (...) {
      // Not a notice the store wrote: nothing to tell.
    }
  }

  void emit(const std::string& payload) {
    try {
      (void)app_->emit_event(kDesktopStateChangedEvent, payload);
    } catch (...) {
      // The document is stored and its writer answered either way.
    }
  }

  DocumentChangeReceiver receiver_;
  AppHandlePtr app_;
};

}  // namespace

void follow_changes_in_window(const DocumentChanges& changes, AppHandlePtr app) {
  if (!changes || !app) return;
  std::make_shared<WindowFollower>(changes->subscribe(), std::move(app))->wait();
}

}  // namespace quorix_telu
