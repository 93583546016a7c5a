#include "shell/bridge/command_thread.hpp"

#include <gtest/gtest.h>

#include <chrono>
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
    EXPECT_NE(ran_on.get_future().get(), std::this_thread::get_id());
  }  // ends only once every queued job ran
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(CommandThread, AThrowingJobDoesNotStopTheOnesBehindIt) {
  std::promise<void> done;
  CommandThread commands;
  commands.post([] { throw std::runtime_error("boom"); });
  commands.post([] { throw 42; });
  commands.post([&] { done.set_value(); });
  EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

}  // namespace
}  // namespace quorix_telu
