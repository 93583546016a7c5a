/*
 * Counts failed pairings and, at kMaxFailures, stores a block deadline read from the injected
 * clock. blocked_for clears that deadline once it has passed. All three methods share one mutex.
 */
#include "lan/pair_throttle.hpp"

namespace quorix_telu {

std::optional<std::chrono::seconds> PairThrottle::blocked_for() {
  std::lock_guard lock(mutex_);
  if (!blocked_until_) return std::nullopt;
  const auto now = now_();
  if (now >= *blocked_until_) {
    blocked_until_.reset();
    return std::nullopt;
  }
  const auto left = std::chrono::ceil<std::chrono::seconds>(*blocked_until_ - now);
  // ceil rounds any remainder up, so 29.3 s left reports 30 s.
  return left < std::chrono::seconds(1) ? std::chrono::seconds(1) : left;
}

void PairThrottle::record_failure() {
  std::lock_guard lock(mutex_);
  if (++failures_ >= kMaxFailures) {
    failures_ = 0;
    blocked_until_ = now_() + kBlockTime;
  }
}

void PairThrottle::record_success() {
  std::lock_guard lock(mutex_);
  failures_ = 0;
}

}  // namespace quorix_telu
