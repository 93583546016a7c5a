#pragma once
// A value behind its own mutex. A holder that leaves by an exception breaks the lock for
// good: every later lock() answers nullopt, so callers turn it into their own error text
// instead of reading a value that may be half-changed.

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quorix_telu {

template <class T>
class Guarded {
 public:
  class Lock {
   public:
    Lock(Guarded& owner, std::unique_lock<std::mutex> lock)
        : owner_(&owner), lock_(std::move(lock)), exceptions_(std::uncaught_exceptions()) {}
    Lock(Lock&& other) noexcept = default;
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
      if (owner_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) owner_->broken_.store(true);
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // nullopt when an earlier holder failed while holding the lock.
  [[nodiscard]] std::optional<Lock> lock() {
    std::unique_lock<std::mutex> held(mutex_);
    if (broken_.load()) return std::nullopt;
    return std::optional<Lock>(std::in_place, *this, std::move(held));
  }

  // Breaks the lock as a failed holder would; used by tests of the error paths.
  void break_lock() { broken_.store(true); }
  [[nodiscard]] bool broken() const { return broken_.load(); }

 private:
  std::mutex mutex_;
  std::atomic<bool> broken_{false};
  T value_{};
};

// A field of a shared state: every copy of the state holds the same guarded value.
template <class T>
using Shared = std::shared_ptr<Guarded<T>>;

template <class T, class... Args>
Shared<T> make_shared_guarded(Args&&... args) {
  return std::make_shared<Guarded<T>>(T(std::forward<Args>(args)...));
}

}  // namespace quorix_telu
