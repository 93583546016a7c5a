/*
 * Tests of Guarded and its Shared handle. lock() returns a holder that tests false when refused,
 * and a double dereference reaches the value. An exception escaping the holder's own scope, or
 * break_lock(), breaks the lock for every later caller. A plain release, or a lock taken during
 * unrelated unwinding, keeps it usable.
 */
#include "sync/guarded.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quorix_telu {
namespace {

TEST(Guarded, CopiesOfTheHandleShareOneValue) {
  Shared<std::string> first = make_shared_guarded<std::string>("start");
  // Copying the handle does not copy the value, so the write through first is read back through
  // second.
  Shared<std::string> second = first;
  **first->lock() = "changed";
  EXPECT_EQ(**second->lock(), "changed");
}

TEST(Guarded, HolderThatThrowsBreaksTheLockForGood) {
  Guarded<int> value(1);
  try {
    auto held = value.lock();
    ASSERT_TRUE(held);
    **held = 2;
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(value.broken());
  EXPECT_FALSE(value.lock());
  // A refused call does not restore the lock, so the second attempt is refused too.
  EXPECT_FALSE(value.lock());
}

TEST(Guarded, LockTakenDuringUnwindingOnlyBreaksWhenItsOwnHolderFails) {
  // A lock taken and released inside a destructor that runs during unwinding must not
  // count the outer exception as its own failure.
  Guarded<int> value(0);
  struct TouchOnDestroy {
    Guarded<int>* target;
    ~TouchOnDestroy() {
      if (auto held = target->lock()) ++**held;
    }
  };
  try {
    TouchOnDestroy touch{&value};
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
  }
  ASSERT_FALSE(value.broken());
  EXPECT_EQ(**value.lock(), 1);
}

TEST(Guarded, NormalReleaseKeepsTheLockUsable) {
  Guarded<int> value(5);
  { auto held = value.lock(); }
  auto again = value.lock();
  ASSERT_TRUE(again);
  EXPECT_EQ(**again, 5);
}

TEST(Guarded, BreakLockRefusesLaterHolders) {
  Guarded<int> value;
  value.break_lock();
  EXPECT_FALSE(value.lock());
}

TEST(Guarded, SerialisesConcurrentHolders) {
  Shared<long> counter = make_shared_guarded<long>(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([counter] {
      for (int i = 0; i < 10000; ++i) ++**counter->lock();
    });
  for (auto& thread : threads) thread.join();
  // Eight threads doing 10000 increments each give 80000; a lost update would leave less.
  EXPECT_EQ(**counter->lock(), 80000);
}

}  // namespace
}  // namespace quorix_telu
