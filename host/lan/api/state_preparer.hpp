#pragma once
// Makes the phone's copy of the document whenever the stored document changes, and only then
// passes the change notice on to the phones' event streams. The desktop stores its own text;
// what the phone reads is that text compact and sorted (state_api.hpp), which takes a while
// for a large document. A phone reads the document as soon as a notice reaches it: told only
// once the copy is made, its GET answers that copy at once instead of waiting for it (or
// making it a second time). The notices go on unchanged and in their order; the store's write
// never waits for any of this. One per server run, on a thread of its own; it stops when
// dropped, and the streams that follow it then end.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lan/lan_state.hpp"

namespace quorix_telu {

class StatePreparer {
 public:
  explicit StatePreparer(LanServerState state);
  ~StatePreparer();
  StatePreparer(const StatePreparer&) = delete;
  StatePreparer& operator=(const StatePreparer&) = delete;

  // The notices passed on, for the phones' event streams: the texts of the store's channel, each
  // once the copy of what it announces is made, and as many kept for a slow stream.
  const LanEventSender& notices() const { return notices_; }

 private:
  // Shared with the channel's wake-up, which may run on a sender's thread at any time.
  struct Signal {
    std::mutex mutex;
    std::condition_variable changed;
    bool news = false;
    bool stopping = false;
  };

  void run();
  // Every notice waiting; a lag of this thread's own turns into the streams' lag notice.
  std::vector<std::shared_ptr<const std::string>> take_notices();

  LanServerState state_;
  LanEventReceiver receiver_;
  LanEventSender notices_;
  std::shared_ptr<Signal> signal_ = std::make_shared<Signal>();
  bool channel_closed_ = false;
  std::thread thread_;
};

}  // namespace quorix_telu
