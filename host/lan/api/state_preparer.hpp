#pragma once
// Prepares the phone's copy of the document as soon as the desktop saves one. The desktop
// stores its own text; what the phone reads is that text compact and sorted (state_api.hpp),
// which takes a while for a large document. Made on a thread of its own when the change notice
// goes out, it is ready, or nearly, when the phone that the same notice told asks for it, and
// the desktop's save never waits for it. One per server run; it stops when dropped.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "lan/lan_state.hpp"

namespace quorix_telu {

class StatePreparer {
 public:
  explicit StatePreparer(LanServerState state);
  ~StatePreparer();
  StatePreparer(const StatePreparer&) = delete;
  StatePreparer& operator=(const StatePreparer&) = delete;

 private:
  // Shared with the channel's wake-up, which may run on a sender's thread at any time.
  struct Signal {
    std::mutex mutex;
    std::condition_variable changed;
    bool news = false;
    bool stopping = false;
  };

  void run();
  // Takes every notice waiting; true when one of them announces a desktop save.
  bool desktop_saved();

  LanServerState state_;
  LanEventReceiver receiver_;
  std::shared_ptr<Signal> signal_ = std::make_shared<Signal>();
  bool channel_closed_ = false;
  std::thread thread_;
};

}  // namespace quorix_telu
