#pragma once
// Slows down guessing of the pairing code and PIN: after 5 failed pairings in a row every
// pairing attempt is refused for 30 s. A success resets the count; each server run has its
// own throttle, so a start or a stop resets it too.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace quorix_telu {

class PairThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kMaxFailures = 5;
  static constexpr std::chrono::seconds kBlockTime{30};

  explicit PairThrottle(std::function<Clock::time_point()> now = Clock::now) : now_(std::move(now)) {}

  // Whole seconds left (at least 1) while attempts are refused.
  std::optional<std::chrono::seconds> blocked_for();
  void record_failure();
  void record_success();

 private:
  std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  int failures_ = 0;
  std::optional<Clock::time_point> blocked_until_;
};

}  // namespace quorix_telu
