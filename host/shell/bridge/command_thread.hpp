#pragma once
// One thread that runs the page's command calls first in, first out, so calls complete in
// the order the page made them while the window's main thread stays free. Jobs still
// queued when the owner goes away are run before the thread ends: a save is never dropped.
// An owner may give the thread something to do once it has been idle a while after work (the
// window gives its heap's free memory back then).

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quorix_telu {

class CommandThread {
 public:
  using Job = std::function<void()>;

  using IdleHook = std::function<void()>;

  CommandThread();
  // `on_idle` runs on the thread once no job has come for `idle_after` since the last one ran.
  CommandThread(IdleHook on_idle, std::chrono::milliseconds idle_after);
  ~CommandThread();  // runs what is queued, then joins
  CommandThread(const CommandThread&) = delete;
  CommandThread& operator=(const CommandThread&) = delete;

  // Any thread. A job that throws is its own business: the exception is swallowed.
  void post(Job job);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool closing_ = false;
  IdleHook on_idle_;
  std::chrono::milliseconds idle_after_{0};
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace quorix_telu
