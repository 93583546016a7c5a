#pragma once
// Slows down guessing of the pairing code and PIN. After 5 failed pairings in a row every
// pairing attempt is refused for 30 s; a block that begins within an hour of the end of the
// previous one lasts twice as long as that one, up to 15 minutes, so guessing gets slower the
// longer it goes on. A success resets the count of failures in a row (not the doubling, which
// only an hour without a block resets); each server run has its own throttle.
//
// Attempts are evaluated one at a time: the block check, the code and PIN check and the count
// of a failure are one step, so no burst of parallel guesses gets a sixth one evaluated.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace quorix_telu {

class PairThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kMaxFailures = 5;
  static constexpr std::chrono::seconds kFirstBlock{30};
  static constexpr std::chrono::seconds kLongestBlock{15 * 60};
  static constexpr std::chrono::seconds kDoublingWindow{60 * 60};

  // What the code and PIN check found.
  enum class Check { matched, mismatched, failed };

  struct Outcome {
    enum class Kind { blocked, matched, mismatched, failed } kind;
    // blocked: the time left, rounded up to whole seconds (at least 1).
    std::chrono::seconds retry_after{0};
    // This attempt's failure began a block of this length.
    std::optional<std::chrono::milliseconds> block_began;
    // Failed attempts since the throttle was made (blocked attempts not counted).
    std::uint64_t failures_total = 0;
  };

  explicit PairThrottle(std::function<Clock::time_point()> now = Clock::now) : now_(std::move(now)) {}

  // Refuses the attempt while a block lasts; otherwise runs `check` and counts what it found.
  // Attempts wait for each other here, `check` included.
  Outcome attempt(const std::function<Check()>& check);

 private:
  std::chrono::milliseconds begin_block(Clock::time_point now);

  std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  int failures_in_a_row_ = 0;
  std::uint64_t failures_total_ = 0;
  std::optional<Clock::time_point> blocked_until_;
  std::chrono::milliseconds last_block_{0};
};

}  // namespace quorix_telu
