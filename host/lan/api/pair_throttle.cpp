/*
 * Keeps the pairing throttle's counts and block times behind one mutex. attempt holds that mutex
 * across the block check, the caller's check and the counting of a failure. When a run of failures
 * reaches kMaxFailures, begin_block sets when the new block ends and how long it lasts. Time comes
 * only from the injected now_.
 */
#include "lan/api/pair_throttle.hpp"

#include <algorithm>

namespace quorix_telu {

PairThrottle::Outcome PairThrottle::attempt(const std::function<Check()>& check) {
  std::lock_guard lock(mutex_);
  const auto now = now_();
  if (blocked_until_ && now < *blocked_until_) {
    // Since now is before the end, the ceiling is at least one second: 2.3 s left is sent as 3.
    const auto left = std::chrono::ceil<std::chrono::seconds>(*blocked_until_ - now);
    return {Outcome::Kind::blocked, std::max(left, std::chrono::seconds(1)), std::nullopt, failures_total_};
  }

  switch (check()) {
    // Only the run of failures resets; blocked_until_ and last_block_ stay, so a block soon after
    // still doubles.
    case Check::matched: failures_in_a_row_ = 0; return {Outcome::Kind::matched, {}, std::nullopt, failures_total_};
    // A broken lock is not counted as a guess and leaves the run unchanged.
    case Check::failed: return {Outcome::Kind::failed, {}, std::nullopt, failures_total_};
    case Check::mismatched: break;
  }
  ++failures_total_;
  Outcome out{Outcome::Kind::mismatched, {}, std::nullopt, failures_total_};
  if (++failures_in_a_row_ >= kMaxFailures) {
    failures_in_a_row_ = 0;
    out.block_began = begin_block(now);
  }
  return out;
}

std::chrono::milliseconds PairThrottle::begin_block(Clock::time_point now) {
  // `blocked_until_` still holds the end of the previous block, if there was one.
  const bool soon_after_last = blocked_until_ && now - *blocked_until_ < kDoublingWindow;
  const std::chrono::milliseconds length = soon_after_last
                                               ? std::min<std::chrono::milliseconds>(last_block_ * 2, kLongestBlock)
                                               : std::chrono::milliseconds(kFirstBlock);
  last_block_ = length;
  blocked_until_ = now + length;
  return length;
}

}  // namespace quorix_telu
