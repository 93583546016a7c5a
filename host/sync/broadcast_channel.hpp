#pragma once
// A bounded broadcast channel: every receiver sees every message sent after it subscribed,
// as long as it keeps within `capacity` of the newest one. A receiver that falls further
// behind skips to the oldest kept message and learns how many it missed. A message sent
// while nobody listens is dropped. Messages are stored once and shared by all receivers.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quorix_telu {

template <class T>
class BroadcastReceiver;

namespace detail {

template <class T>
struct BroadcastCore {
  explicit BroadcastCore(std::size_t max_kept) : capacity(max_kept) {}

  std::mutex mutex;
  const std::size_t capacity;
  std::deque<std::shared_ptr<const T>> kept;  // the newest messages, oldest first
  std::uint64_t next_seq = 0;                 // sequence number of the next message sent
  std::size_t receivers = 0;
  std::size_t senders = 0;
  std::uint64_t next_waiter_id = 1;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> waiters;

  std::uint64_t oldest_seq() const { return next_seq - kept.size(); }
};

}  // namespace detail

template <class T>
class BroadcastSender {
 public:
  explicit BroadcastSender(std::shared_ptr<detail::BroadcastCore<T>> core) : core_(std::move(core)) {
    std::lock_guard lock(core_->mutex);
    ++core_->senders;
  }
  BroadcastSender(const BroadcastSender& other) : BroadcastSender(other.core_) {}
  BroadcastSender& operator=(const BroadcastSender&) = delete;
  ~BroadcastSender() {
    std::vector<std::function<void()>> wake;
    {
      std::lock_guard lock(core_->mutex);
      if (--core_->senders == 0) wake = take_waiters();
    }
    for (auto& fn : wake) fn();
  }

  // Returns how many receivers the message reached; 0 means it was dropped.
  std::size_t send(T value) { return send_shared(std::make_shared<const T>(std::move(value))); }

  // The same for a message already shared, e.g. one passed on from another channel: kept as
  // it is, not copied.
  std::size_t send_shared(std::shared_ptr<const T> shared) {
    std::vector<std::function<void()>> wake;
    std::size_t reached;
    {
      std::lock_guard lock(core_->mutex);
      reached = core_->receivers;
      if (reached == 0) return 0;
      core_->kept.push_back(std::move(shared));
      if (core_->kept.size() > core_->capacity) core_->kept.pop_front();
      ++core_->next_seq;
      wake = take_waiters();
    }
    for (auto& fn : wake) fn();
    return reached;
  }

  BroadcastReceiver<T> subscribe() const { return BroadcastReceiver<T>(core_); }

  // How many messages a receiver may fall behind before it misses some.
  std::size_t capacity() const { return core_->capacity; }

  std::size_t receiver_count() const {
    std::lock_guard lock(core_->mutex);
    return core_->receivers;
  }

 private:
  std::vector<std::function<void()>> take_waiters() {
    std::vector<std::function<void()>> out;
    out.reserve(core_->waiters.size());
    for (auto& entry : core_->waiters) out.push_back(std::move(entry.second));
    core_->waiters.clear();
    return out;
  }

  std::shared_ptr<detail::BroadcastCore<T>> core_;
};

template <class T>
class BroadcastReceiver {
 public:
  enum class Status { message, lagged, empty, closed };

  struct Received {
    Status status = Status::empty;
    std::shared_ptr<const T> message;  // set for Status::message
    std::uint64_t missed = 0;          // set for Status::lagged
  };

  explicit BroadcastReceiver(std::shared_ptr<detail::BroadcastCore<T>> core) : core_(std::move(core)) {
    std::lock_guard lock(core_->mutex);
    ++core_->receivers;
    next_ = core_->next_seq;
  }
  BroadcastReceiver(BroadcastReceiver&& other) noexcept
      : core_(std::move(other.core_)), next_(other.next_), waiter_(other.waiter_) {
    other.waiter_ = 0;
  }
  BroadcastReceiver(const BroadcastReceiver&) = delete;
  BroadcastReceiver& operator=(const BroadcastReceiver&) = delete;
  BroadcastReceiver& operator=(BroadcastReceiver&&) = delete;
  ~BroadcastReceiver() {
    if (!core_) return;
    std::lock_guard lock(core_->mutex);
    --core_->receivers;
    cancel_waiter_locked();
  }

  // Takes the next message without waiting.
  Received try_recv() {
    std::lock_guard lock(core_->mutex);
    return take_locked();
  }

  // Calls `ready` once, from the sending thread (or at once from this one), as soon as
  // try_recv() has something other than `empty` to say. A newer call replaces an older one.
  void on_ready(std::function<void()> ready) {
    {
      std::lock_guard lock(core_->mutex);
      cancel_waiter_locked();
      if (!has_news_locked()) {
        waiter_ = core_->next_waiter_id++;
        core_->waiters.emplace_back(waiter_, std::move(ready));
        return;
      }
    }
    ready();
  }

  // Drops a callback registered with on_ready that has not fired yet.
  void cancel_ready() {
    std::lock_guard lock(core_->mutex);
    cancel_waiter_locked();
  }

 private:
  bool has_news_locked() const { return next_ < core_->next_seq || core_->senders == 0; }

  Received take_locked() {
    Received out;
    if (next_ < core_->oldest_seq()) {
      out.status = Status::lagged;
      out.missed = core_->oldest_seq() - next_;
      next_ = core_->oldest_seq();
    } else if (next_ < core_->next_seq) {
      out.status = Status::message;
      out.message = core_->kept[static_cast<std::size_t>(next_ - core_->oldest_seq())];
      ++next_;
    } else {
      out.status = core_->senders == 0 ? Status::closed : Status::empty;
    }
    return out;
  }

  void cancel_waiter_locked() {
    if (waiter_ == 0) return;
    auto& waiters = core_->waiters;
    for (auto it = waiters.begin(); it != waiters.end(); ++it) {
      if (it->first == waiter_) {
        waiters.erase(it);
        break;
      }
    }
    waiter_ = 0;
  }

  std::shared_ptr<detail::BroadcastCore<T>> core_;
  std::uint64_t next_ = 0;
  std::uint64_t waiter_ = 0;
};

// Creates a channel and returns its sender and its first receiver.
template <class T>
std::pair<BroadcastSender<T>, BroadcastReceiver<T>> make_broadcast_channel(std::size_t capacity) {
  auto core = std::make_shared<detail::BroadcastCore<T>>(capacity);
  BroadcastSender<T> sender(core);
  BroadcastReceiver<T> receiver(core);
  return {std::move(sender), std::move(receiver)};
}

}  // namespace quorix_telu
