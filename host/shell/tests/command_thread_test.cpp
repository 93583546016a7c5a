/*
 * Tests CommandThread, which runs posted jobs one at a time, in post order, on its own thread.
 * Destroying it waits for every job still queued. An exception thrown by a job does not stop the
 * jobs behind it. An optional idle hook, passed with a duration, runs on the same thread after
 * each spell of work.
 */
#include "shell/bridge/command_thread.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quorix_telu {
namespace {

TEST(CommandThread, RunsJobsInOrderOffTheCallersThread) {
  std::mutex mutex;
  std::vector<int> order;
  std::promise<std::thread::id> ran_on;
  {
    CommandThread commands;
    commands.post([&] { ran_on.set_value(std::this_thread::get_id()); });
    for (int i = 0; i < 100; ++i) {
      commands.post([&, i] {
        if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // later jobs still wait
        std::lock_guard lock(mutex);
        order.push_back(i);
      });
    }
    // Blocks until the first job has run, then checks it did not run on the test's thread.
    EXPECT_NE(ran_on.get_future().get(), std::this_thread::get_id());
  }  // ends only once every queued job ran
  // This is reached only after the destructor, so all 100 jobs have run; the 20 ms sleep in job 0
  // shows that later jobs did not overtake it.
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(CommandThread, AThrowingJobDoesNotStopTheOnesBehindIt) {
  std::promise<void> done;
  CommandThread commands;
  // The two throws differ in kind, a standard exception and a plain int, and both must leave the
  // queue running.
  commands.post([] { throw std::runtime_error("boom"); });
  commands.post([] { throw 42; });
  commands.post([&] { done.set_value(); });
  EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

// The idle hook (the window gives its heap back there) follows each spell of work, on the thread.
TEST(CommandThread, RunsItsIdleHookOnItsThreadAfterEachSpellOfWork) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::thread::id> idle_on;
  std::thread::id job_on;
  // Waits up to 30 seconds for the hook to have run count times; on timeout it returns false, so
  // the ASSERT fails instead of hanging.
  const auto idle_runs = [&](std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return idle_on.size() >= count; });
  };
  CommandThread commands(
      [&] {
        std::lock_guard lock(mutex);
        idle_on.push_back(std::this_thread::get_id());
        changed.notify_all();
      },
      std::chrono::milliseconds(1));
  commands.post([&] {
    std::lock_guard lock(mutex);
    job_on = std::this_thread::get_id();
  });
  ASSERT_TRUE(idle_runs(1));
  commands.post([] {});
  // After a second post, a second idle run must come, so the hook follows each spell and not only
  // the first.
  ASSERT_TRUE(idle_runs(2));
  std::lock_guard lock(mutex);
  EXPECT_EQ(idle_on[0], job_on);
  EXPECT_EQ(idle_on[1], job_on);
}

}  // namespace
}  // namespace quorix_telu
