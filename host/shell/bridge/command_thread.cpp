#include "shell/bridge/command_thread.hpp"

#include <utility>

namespace quorix_telu {

CommandThread::CommandThread() : thread_([this] { run(); }) {}

CommandThread::CommandThread(IdleHook on_idle, std::chrono::milliseconds idle_after)
    : on_idle_(std::move(on_idle)), idle_after_(idle_after), thread_([this] { run(); }) {}

CommandThread::~CommandThread() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void CommandThread::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void CommandThread::run() {
  bool worked = false;  // a job ran since the idle hook last did
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      const auto ready = [this] { return closing_ || !jobs_.empty(); };
      if (on_idle_ && worked && !wake_.wait_for(lock, idle_after_, ready)) {
        lock.unlock();
        worked = false;
        try {
          on_idle_();
        } catch (...) {
          // Only housekeeping: the next idle spell tries again.
        }
        continue;
      }
      wake_.wait(lock, ready);
      if (jobs_.empty()) return;  // closing, nothing left
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    worked = true;
    try {
      job();
    } catch (...) {
      // The job owns its reply; nothing here can answer for it.
    }
  }
}

}  // namespace quorix_telu
